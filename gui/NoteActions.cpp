/*
 * Connects the window's actions, class tree, listing and bookmarks pane to the names, comments and
 * bookmarks kept in the project. A row or tree item is first resolved to something that can carry
 * the note, a replaceable question is asked where an answer is needed, and the result goes to
 * userNotes. An edit does not redraw the marks itself: NotesChanged comes back from userNotes and
 * renews the bookmark list and the listing. The session is borrowed: SetApp stores it, LetGoOfApp
 * drops it, and work that needs it is skipped while the pointer is null.
 */
#include "gui/NoteActions.h"

#include "gui/ResultPanes.h"
#include "session/Anchors.h"
#include "session/Mapping.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QSignalBlocker>
#include <QtGui/QAction>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

#include <atomic>

namespace corvane {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Whether the project notes anything a listing of the class shows by its
// rows: a comment or bookmark in it, or a name given to it or a member.
bool notesClass(const Project& project, const std::string& descriptor)
{
    if (project.classNames.count(descriptor))
        return true;
    // One lookup tells whether the class has a named member. It counts on MemberKey ordering by
    // owner first: a key with this owner and empty remaining parts then sorts no later than the
    // class's members, so lower_bound lands on the first of them, or on another owner or the end.
    const auto ownedBy = [&](const std::map<MemberKey, std::string>& names) {
        const auto first = names.lower_bound(MemberKey{descriptor, {}, {}});
        return first != names.end() && first->first.owner == descriptor;
    };
    if (ownedBy(project.methodNames) || ownedBy(project.fieldNames))
        return true;
    const auto anchored = [&](const Anchor& at) { return at.classDescriptor == descriptor; };
    return std::any_of(project.bookmarks.begin(), project.bookmarks.end(), anchored)
        || std::any_of(project.comments.begin(), project.comments.end(),
                       [&](const auto& comment) { return anchored(comment.first); });
}

} // namespace

NoteActions::NoteActions(const Actions& actions, const Views& views, ClassBrowser& browser, ClassTreeModel& classes,
                         ListingPane& listing, QObject* parent)
    : QObject(parent)
    , actions(actions)
    , views(views)
    , browser(browser)
    , classes(classes)
    , listing(listing)
{
    views.bookmarksView->setModel(&bookmarkList);
    // Cancelling gives nullopt, while OK on an empty field gives an empty string, which the rename
    // question offers as the way back to the file's own name; the two must stay apart. Blanks
    // around a name are cut, so a field of spaces counts as empty.
    askName = [parent = views.dialogParent](const QString& question, const QString& current) -> std::optional<QString> {
        bool given = false;
        const QString name = QInputDialog::getText(parent, tr("Rename"), question, QLineEdit::Normal, current, &given);
        return given ? std::optional<QString>(name.trimmed()) : std::nullopt;
    };
    askComment = [parent = views.dialogParent](const QString& question,
                                               const QString& current) -> std::optional<QString> {
        bool given = false;
        const QString comment = QInputDialog::getMultiLineText(parent, tr("Comment"), question, current, &given);
        return given ? std::optional<QString>(comment) : std::nullopt;
    };
    choose = [parent = views.dialogParent](const QStringList& choices) -> std::optional<int> {
        QMenu menu(parent);
        // Each entry carries its position, so the answer is an index into choices even when two
        // texts are equal. exec returns null when the menu is dismissed, and the chosen action
        // belongs to the menu, so its number is read before the menu goes out of scope.
        for (int k = 0; k < choices.size(); ++k)
            menu.addAction(choices[k])->setData(k);
        const QAction* chosen = menu.exec(QCursor::pos());
        return chosen ? std::optional<int>(chosen->data().toInt()) : std::nullopt;
    };
    askFile = [parent = views.dialogParent](const QString& title, FileUse use) {
        return use == FileUse::Read ? QFileDialog::getOpenFileName(parent, title)
                                    : QFileDialog::getSaveFileName(parent, title);
    };
    Connect();
}

void NoteActions::setQuestions(NameQuestion name, CommentQuestion comment, Choice choice, FileQuestion file)
{
    askName = std::move(name);
    askComment = std::move(comment);
    choose = std::move(choice);
    askFile = std::move(file);
}

void NoteActions::Connect()
{
    QUndoStack& history = userNotes.history();
    connect(actions.undo, &QAction::triggered, &history, &QUndoStack::undo);
    connect(actions.redo, &QAction::triggered, &history, &QUndoStack::redo);
    connect(&history, &QUndoStack::canUndoChanged, actions.undo, &QAction::setEnabled);
    connect(&history, &QUndoStack::canRedoChanged, actions.redo, &QAction::setEnabled);
    connect(&history, &QUndoStack::undoTextChanged, actions.undo,
            [this](const QString& what) { actions.undo->setText(what.isEmpty() ? tr("Undo") : tr("Undo %1").arg(what)); });
    connect(&history, &QUndoStack::redoTextChanged, actions.redo,
            [this](const QString& what) { actions.redo->setText(what.isEmpty() ? tr("Redo") : tr("Redo %1").arg(what)); });
    // canUndoChanged and canRedoChanged fire on a change only, so the disabled state at the start
    // is set by hand.
    actions.undo->setEnabled(false);
    actions.redo->setEnabled(false);
    connect(actions.rename, &QAction::triggered, this, &NoteActions::RenameFocused);
    connect(actions.comment, &QAction::triggered, this, [this] { CommentOnRow(listing.currentRow()); });
    connect(actions.bookmark, &QAction::triggered, this, [this] { ToggleBookmarkOnRow(listing.currentRow()); });
    // toggled also fires when code checks or unchecks the action, which is why SetApp blocks its
    // signals.
    connect(actions.originalNames, &QAction::toggled, &userNotes, &UserNotes::ShowOriginalNames);
    connect(actions.bookmarks, &QAction::triggered, this, [this] { OpenResultPane(views.bookmarksDock); });
    connect(views.bookmarksView, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { GoToBookmark(index.row()); });
    connect(actions.saveProjectAs, &QAction::triggered, this, [this] {
        if (const QString path = askFile(tr("Save project as"), FileUse::Write); !path.isEmpty())
            SaveProjectAs(path);
    });
    connect(actions.importMapping, &QAction::triggered, this, [this] {
        if (const QString path = askFile(tr("Import mapping"), FileUse::Read); !path.isEmpty())
            ImportMapping(path);
    });
    connect(actions.exportMapping, &QAction::triggered, this, [this] {
        if (const QString path = askFile(tr("Export mapping"), FileUse::Write); !path.isEmpty())
            ExportMapping(path);
    });
    connect(&userNotes, &UserNotes::Said, this, &NoteActions::Said);
    connect(&userNotes, &UserNotes::NotesChanged, this, &NoteActions::RefreshNotes);
    connect(&browser, &ClassBrowser::ClassShown, this, &NoteActions::ShowNotesOnListing);
    connect(views.bookmarksDock, &QDockWidget::visibilityChanged, this, &NoteActions::FitNoteList);
}

void NoteActions::LetGoOfApp()
{
    // Cleared first: should the calls below set off a refresh, RefreshNotes finds no app and does
    // not list notes from one that is going away.
    app = nullptr;
    userNotes.LetGoOfApp();
    bookmarkList.Clear();
}

void NoteActions::SetApp(AppSession& opened)
{
    app = &opened;
    // Unchecking would otherwise emit toggled and send ShowOriginalNames to userNotes before it
    // has the new app. The blocker lasts to the end of the method, so it covers userNotes.SetApp
    // too.
    const QSignalBlocker quiet(actions.originalNames);
    actions.originalNames->setChecked(false);
    userNotes.SetApp(opened);
}

void NoteActions::ShowNotesOfOpenedApp()
{
    // The old list goes at once, because the new one arrives later through the callback and
    // another app's places must not stand until then.
    bookmarkList.Clear();
    ShowNotesOnListing();
    userNotes.ReviewLoaded([this](std::vector<NoteEntry> notes) { ShowNoteList(std::move(notes)); });
}

void NoteActions::RefreshNotes()
{
    if (app)
        ShowNoteList(ListNotes(app->hierarchy(), userNotes.project()));
    ShowNotesOnListing();
}

// The columns are fitted to their text while the pane shows, else when it comes to.
void NoteActions::ShowNoteList(std::vector<NoteEntry> notes)
{
    bookmarkList.Fill(std::move(notes));
    listFitted = false;
    FitNoteList();
}

// Runs after each new list and on each change of the pane's visibility. The flag lets the fitting
// happen once per list, so widths the user has dragged survive hiding and showing the pane until
// the next list arrives.
void NoteActions::FitNoteList()
{
    if (listFitted || !views.bookmarksDock->isVisible())
        return;
    FitColumnsToText(views.bookmarksView, {BookmarksModel::PlaceColumn, BookmarksModel::CommentColumn});
    listFitted = true;
}

void NoteActions::ShowNotesOnListing()
{
    const std::optional<ClassRef> shown = browser.shownClass();
    // Each index is checked before use: in an app of two DEX files, a shown dex of 2 leaves model
    // null, then descriptor null, and the listing is given an empty set of notes.
    const DexModel* model = app && shown && shown->dex < app->dexCount() ? &app->dex(shown->dex).model() : nullptr;
    const std::string* descriptor = model && shown->classIndex < model->classes.size()
        ? TypeDescriptor(*model, model->classes[shown->classIndex].class_idx)
        : nullptr;
    ListingModel::RowNotes notes;
    if (descriptor && notesClass(userNotes.project(), *descriptor)) {
        const Project& project = userNotes.project();
        // An original name is worth a note only while the listing itself shows the given ones.
        // Otherwise a row noted merely for its name is dropped by the test below, and a commented
        // or bookmarked row gets an empty original name.
        const bool originals = userNotes.namesShown() == NamesShown::Given;
        for (NotedRow& noted : NotesOnRows(*app, *shown, listing.model().classRows(), project)) {
            if (noted.comment.empty() && !noted.bookmarked && !originals)
                continue;
            notes[int(noted.row)] = {text(noted.comment), noted.bookmarked,
                                     originals ? text(noted.originalName) : QString()};
        }
    }
    listing.model().SetNotes(std::move(notes));
    listing.FitColumnToRows();
}

void NoteActions::RenameFocused()
{
    // A focused tree whose current item has no target still falls through to the listing's current
    // row.
    const TreeItem item = classes.ItemAt(views.tree->currentIndex());
    if (views.tree->hasFocus() && item.target)
        RenameTarget(item.dex, *item.target);
    else
        RenameAtRow(listing.currentRow());
}

void NoteActions::RenameAtRow(int row)
{
    const std::optional<ClassRef> shown = browser.shownClass();
    // The sign is tested before the cast below: row -1 would become 4294967295 as a uint32_t.
    if (!app || !shown || row < 0)
        return;
    const std::vector<Renamable> found = RenamablesAtRow(*app, *shown, listing.model().classRows(), uint32_t(row));
    if (found.empty()) {
        emit Said(tr("[INFO] nothing on this row to rename"));
        return;
    }
    // Index 0 stands when the row has a single thing to rename, so no menu appears. With two or
    // more the answer replaces it, and a dismissed menu makes it nullopt.
    std::optional<int> chosen = 0;
    if (found.size() > 1) {
        QStringList choices;
        for (const Renamable& what : found)
            choices << tr("Rename %1").arg(text(Describe(userNotes.project(), what)));
        chosen = choose(choices);
    }
    // The question is replaceable, so its answer is checked before indexing: with two things
    // found, 0 and 1 pass, while -1 and 2 do nothing.
    if (chosen && *chosen >= 0 && size_t(*chosen) < found.size())
        Rename(found[size_t(*chosen)]);
}

void NoteActions::RenameTarget(size_t dex, Target target)
{
    if (!app)
        return;
    if (const std::optional<Renamable> what = RenamableOf(*app, dex, target))
        Rename(*what);
    else
        emit Said(tr("[INFO] only classes, methods, fields, parameters and locals can be renamed"));
}

void NoteActions::Rename(const Renamable& what)
{
    if (!app)
        return;
    const QString described = text(Describe(userNotes.project(), what));
    const std::optional<QString> name =
        askName(tr("New name for %1 (empty: the file's own):").arg(described), text(ShownName(userNotes.project(), what)));
    if (!name)
        return;
    // The qualifier is needed because the member Rename hides the free function of that name.
    userNotes.Change(corvane::Rename(*app, userNotes.project(), what, name->toStdString()),
                     tr("rename of %1").arg(described));
}

// Comments and bookmarks both start here. Without an app, a class on screen or a row it returns
// nothing silently; a row that cannot carry a note is also explained to the user, so callers just
// stop.
std::optional<Anchor> NoteActions::AnchorOfRow(int row)
{
    const std::optional<ClassRef> shown = browser.shownClass();
    if (!app || !shown || row < 0)
        return std::nullopt;
    std::optional<Anchor> at = AnchorAtRow(*app, *shown, listing.model().classRows(), uint32_t(row));
    if (!at)
        emit Said(tr("[INFO] notes stand on a class line, a field, a method's head or an instruction"));
    return at;
}

void NoteActions::CommentOnRow(int row)
{
    const std::optional<Anchor> at = AnchorOfRow(row);
    if (!at)
        return;
    const auto before = userNotes.project().comments.find(*at);
    const QString current = before != userNotes.project().comments.end() ? text(before->second) : QString();
    if (const std::optional<QString> comment = askComment(tr("Comment (empty: none):"), current))
        userNotes.SetComment(*at, *comment);
}

void NoteActions::ToggleBookmarkOnRow(int row)
{
    if (const std::optional<Anchor> at = AnchorOfRow(row)) {
        userNotes.ToggleBookmark(*at);
        // Looked up after the toggle: if present, the bookmark was just added and the pane opens
        // to show it; removing one leaves the pane as it is.
        if (userNotes.project().bookmarks.count(*at))
            OpenResultPane(views.bookmarksDock);
    }
}

void NoteActions::GoToBookmark(int row)
{
    const std::optional<Anchor> at = bookmarkList.AnchorAt(row);
    if (!app || !at)
        return;
    if (const std::optional<Location> where = LocationOfAnchor(*app, *at))
        browser.GoTo(*where);
    else
        emit Said(tr("[INFO] %1 is no longer in this app").arg(bookmarkList.data(bookmarkList.index(row, 0)).toString()));
}

// A mapping of a million lines takes seconds: a progress dialog shows up
// after half a second, and Cancel stops the reading with nothing applied.
bool NoteActions::ImportMapping(const QString& path)
{
    if (!app)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit Said(tr("[WARNING] mapping not read: %1: %2").arg(path, file.errorString()));
        return false;
    }
    // Must outlive the import below, since the reader gets a string_view into these bytes and not
    // a copy.
    const QByteArray bytes = file.readAll();
    QProgressDialog progress(tr("Reading the mapping..."), tr("Cancel"), 0, 100, views.dialogParent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    std::atomic<bool> cancel{false};
    const Expected<MappingImport> read = corvane::ImportMapping(
        *app, std::string_view(bytes.constData(), size_t(bytes.size())),
        [&](size_t done, size_t total) {
            // For a window-modal dialog setValue also processes pending events, which is how a
            // click on Cancel is noticed while the reading goes on. 250 done of 1000 gives 25, and
            // a total of zero gives 0 instead of a division by zero.
            progress.setValue(total ? int(done * 100 / total) : 0);
            if (progress.wasCanceled())
                cancel = true;
        },
        &cancel);
    progress.reset();
    if (!read) {
        emit Said(tr("[WARNING] mapping not applied: %1").arg(text(read.error())));
        return false;
    }
    if (read->unparsedLines > 0 || read->missingNames > 0)
        emit Said(tr("[WARNING] %1: %2 lines not understood, %3 names this app lacks")
                      .arg(path)
                      .arg(read->unparsedLines)
                      .arg(read->missingNames));
    for (const std::string& problem : read->firstProblems)
        emit Said(QStringLiteral("    ") + text(problem));
    return userNotes.Change(WithMappingNames(userNotes.project(), read->names), tr("mapping import"));
}

bool NoteActions::ExportMapping(const QString& path)
{
    QSaveFile file(path);
    const std::string mapping = corvane::ExportMapping(userNotes.project());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed export
    // leaves an older mapping at that path intact. The chain stops at the first failure, and a
    // short write counts as one, so a partial text is not committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(mapping.data(), qint64(mapping.size())) != qint64(mapping.size())
        || !file.commit()) {
        emit Said(tr("[WARNING] mapping not written: %1: %2").arg(path, file.errorString()));
        return false;
    }
    emit Said(tr("[INFO] mapping written to %1").arg(path));
    return true;
}

bool NoteActions::SaveProjectAs(const QString& path)
{
    if (!userNotes.SaveAs(path.toStdString()))
        return false;
    emit Said(tr("[INFO] the project is saved to %1 from now on").arg(path));
    return true;
}

} // namespace corvane
