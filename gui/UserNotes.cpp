#include "gui/UserNotes.h"


#include <QtCore/QFileInfo>

#include <cstdio>
#include <utility>

namespace corvane {

namespace {

// The names of a project, without its comments and bookmarks.
Project namesOf(const Project& project)
{
    Project names = project;
    names.comments.clear();
    names.bookmarks.clear();
    return names;
}

bool sameNames(const Project& a, const Project& b) { return namesOf(a) == namesOf(b); }

bool sameNotes(const Project& a, const Project& b) { return a.comments == b.comments && a.bookmarks == b.bookmarks; }

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

} // namespace

// One change of the project: what it was before and after, done and undone
// as a whole.
class ProjectChange : public QUndoCommand {
public:
    ProjectChange(UserNotes& notes, Project before, Project after, const QString& what)
        : QUndoCommand(what), notes(notes), before(std::move(before)), after(std::move(after))
    {
    }
    void redo() override { notes.Replace(after); }
    void undo() override { notes.Replace(before); }

private:
    UserNotes& notes;
    Project before, after;
};

UserNotes::UserNotes(QObject* parent)
    : QObject(parent)
{
}

UserNotes::~UserNotes() { FinishReview(); }

void UserNotes::LetGoOfApp()
{
    FinishReview();
    reviewFound.reset();
    app = nullptr;
    current = Project{};
    path.clear();
    undoStack.clear();
}

void UserNotes::SetApp(AppSession& opened)
{
    FinishReview();
    reviewFound.reset();  // of the app before
    app = &opened;
    namesUnchecked = false;
    current = Project{};
    shown = NamesShown::Given;
    undoStack.clear();
    path = ProjectPathBeside(opened.path());
    Load();
}

// A project that cannot be read, or that another file's, or whose names
// cannot stand together in this app, is not written over: the notes made
// from now on are not saved unless the user moves it aside or agrees.
void UserNotes::Load()
{
    if (!QFileInfo::exists(text(path)))
        return;
    Expected<ProjectFile> read = Read();
    if (!read) {
        emit Said(tr("[WARNING] %1; the app opens without it").arg(text(read.error())));
        const std::string aside = path + ".bak";
        if (askUser && askUser(tr("%1\n\nMove it aside as %2, so that what you note from now on is saved?")
                                   .arg(text(read.error()), text(aside)))
            && std::rename(path.c_str(), aside.c_str()) == 0)
            return;
        emit Said(tr("[WARNING] %1 is left as it is; notes made now are not saved").arg(text(path)));
        path.clear();
        return;
    }
    // The session makes the app's SHA-256 while it reads the DEX files.
    const bool ownProject = read->app.sha256 == app->sha256();
    if (!ownProject
        && !(askUser && askUser(tr("%1 was written for another file (%2).\n\nApply what still matches this one?")
                                    .arg(text(path), text(read->app.file))))) {
        emit Said(tr("[INFO] %1 belongs to another file; it is left as it is").arg(text(path)));
        path.clear();
        return;
    }
    // A project of another file is checked before the app shows its names.
    // One written for this very file had every name checked as it was given:
    // it is checked again only after the app shows, so that its size does not
    // delay the open, in case the file was changed by hand.
    if (!ownProject) {
        if (const std::optional<std::string> clash = NameClash(*app, read->notes)) {
            emit Said(tr("[WARNING] the names of %1 cannot stand together here (%2); the app opens without them")
                          .arg(text(path), text(*clash)));
            path.clear();
            return;
        }
    } else {
        namesUnchecked = true;
    }
    current = std::move(read->notes);
    ApplyNames(*app, current, shown);
    emit Said(tr("[INFO] %1: %2 names, %3 comments, %4 bookmarks")
                  .arg(text(path))
                  .arg(current.classNames.size() + current.methodNames.size() + current.fieldNames.size()
                       + current.parameterNames.size() + current.localNames.size())
                  .arg(current.comments.size())
                  .arg(current.bookmarks.size()));
}

void UserNotes::ReviewLoaded(NotesListed listed)
{
    FinishReview();
    reviewFound.reset();
    if (!app)
        return;
    notesListed = std::move(listed);
    reviewer = std::thread([this, &opened = *app, check = std::exchange(namesUnchecked, false)] {
        reviewFound = ReviewLoadedNotes(opened, current, check);
        QMetaObject::invokeMethod(this, [this] { SettleReview(); }, Qt::QueuedConnection);
    });
}

void UserNotes::FinishReview()
{
    if (reviewer.joinable())
        reviewer.join();
}

bool UserNotes::SettleReview()
{
    FinishReview();
    if (!reviewFound)
        return true;
    LoadedNotesReview review = std::move(*reviewFound);
    reviewFound.reset();
    if (review.clash) {
        emit Said(tr("[WARNING] the names of %1 cannot stand together here (%2); the app is shown without them")
                      .arg(text(path), text(*review.clash)));
        path.clear();  // the file stays as it is: nothing is saved over it
        undoStack.clear();
        Replace(Project{});
        return false;
    }
    if (notesListed)
        notesListed(std::move(review.notes));
    return true;
}

void UserNotes::ReadAhead(const std::string& appPath)
{
    readingPath = ProjectPathBeside(appPath);
    reading = QFileInfo::exists(text(readingPath))
        ? std::async(std::launch::async, [path = readingPath] { return ReadProjectFile(path); })
        : std::future<Expected<ProjectFile>>();
}

Expected<ProjectFile> UserNotes::Read()
{
    if (reading.valid() && readingPath == path)
        return reading.get();
    reading = {};
    return ReadProjectFile(path);
}

ProjectFile UserNotes::File() const
{
    return {{app->sha256(), QFileInfo(text(app->path())).fileName().toStdString()}, current};
}

void UserNotes::Save()
{
    if (path.empty() || !app)
        return;
    if (const Expected<void> written = WriteProjectFile(path, File()); !written)
        emit Said(tr("[WARNING] notes not saved: %1").arg(text(written.error())));
}

bool UserNotes::SaveAs(const std::string& newPath)
{
    if (!app)
        return false;
    const Expected<void> written = WriteProjectFile(newPath, File());
    if (!written) {
        emit Said(tr("[WARNING] notes not saved: %1").arg(text(written.error())));
        return false;
    }
    path = newPath;
    return true;
}

bool UserNotes::Change(const Expected<Project>& changed, const QString& what)
{
    if (!app)
        return false;
    if (!changed) {
        emit Said(tr("[INFO] %1 refused: %2").arg(what, text(changed.error())));
        return false;
    }
    if (!SettleReview())
        return false;  // the change was made to names given up meanwhile
    if (!(*changed == current))
        undoStack.push(new ProjectChange(*this, current, *changed, what));
    return true;
}

void UserNotes::SetComment(const Anchor& at, const QString& comment)
{
    Project after = current;
    if (comment.trimmed().isEmpty())
        after.comments.erase(at);
    else
        after.comments[at] = comment.toStdString();
    Change(after, comment.isEmpty() ? tr("Remove comment") : tr("Comment"));
}

void UserNotes::ToggleBookmark(const Anchor& at)
{
    Project after = current;
    const bool had = after.bookmarks.erase(at) > 0;
    if (!had)
        after.bookmarks.insert(at);
    Change(after, had ? tr("Remove bookmark") : tr("Bookmark"));
}

void UserNotes::ShowOriginalNames(bool original)
{
    const NamesShown wanted = original ? NamesShown::Original : NamesShown::Given;
    if (!app || wanted == shown)
        return;
    if (beforeNamesChange)
        beforeNamesChange();
    shown = wanted;
    ApplyNames(*app, current, shown);
    const Project given = namesOf(current);
    emit NamesChanged(original ? given : Project{}, original ? Project{} : given);
}

void UserNotes::Replace(const Project& project)
{
    const Project before = current;
    // Names the app shows already are not told again: listings may be being
    // written with them.
    const bool namesChange = shown == NamesShown::Given && !sameNames(before, project);
    if (namesChange && beforeNamesChange)
        beforeNamesChange();
    current = project;
    if (namesChange)
        ApplyNames(*app, current, shown);
    Save();
    if (namesChange)
        emit NamesChanged(namesOf(before), namesOf(current));
    if (!sameNotes(before, current))
        emit NotesChanged();
}

} // namespace corvane
