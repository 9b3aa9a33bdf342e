// What a user records while reading, in the window: renames shown everywhere
// at once, comments and bookmarks over the listing, undo and redo, the
// project saved beside the app and read again, stale notes after the app
// changed, and mappings read and written; on a two-DEX app of small
// fixtures, through the window's models.
#include "TestSupport.h"
#include "ZipSupport.h"

#include "gui/BookmarksModel.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/NoteActions.h"
#include "gui/QuickOpenModel.h"
#include "gui/UsageResultsModel.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QtTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTreeView>

#include <deque>

using namespace corvane;
using namespace testsupport;

namespace {

// Builds the app as zip bytes in memory. Without the second DEX the class r.Extra is gone, which
// is how a later release that dropped a class is played.
QByteArray refsApp(bool withSecondDex = true)
{
    QList<ZipItem> files{{"classes.dex", readAll(CORVANE_FIXTURES "/refs/refs.dex")}};
    if (withSecondDex)
        files.append({"classes2.dex", readAll(CORVANE_FIXTURES "/refs/refs2.dex")});
    return buildZip(files);
}

} // namespace

// Each test answers the window's questions from the fields below: open() installs handlers that
// read names, comment, choice and agree when a question comes, and record what was asked in asked
// and offered. So an answer must be set before the action that asks for it.
class tst_Notes : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again for each data row, so every case
    // starts with a new directory and no project from the case before.
    void init();
    void cleanup();
    void renamedClassShowsEverywhere();
    void renamesAreRefusedWithTheReason_data();
    void renamesAreRefusedWithTheReason();
    void methodRenameReachesItsCallers();
    void commentsAndBookmarksLieOverTheListing();
    void undoAndRedoEveryChange();
    void projectIsReadAgainWithTheApp();
    void notesTheAppNoLongerHasAreStale();
    void badProjectIsLeftAsItIs();
    void clashingProjectIsGivenUpAfterTheOpen();
    void mappingsAreImportedAndExported();

private:
    // Starts over with a new window on the given app, as a restart would. Called again within a
    // test, it shows what was read back from disk, while asked and the prepared answers carry
    // over.
    void open(const QString& path)
    {
        window = std::make_unique<Corvane>();
        // The handlers go in before OpenFile because the open itself can ask, as it does for an
        // unreadable project or one made for another app.
        window->notes().notes().setAsk([this](const QString& question) {
            asked << question;
            return agree;
        });
        window->notes().setQuestions(
            [this](const QString&, const QString&) -> std::optional<QString> {
                // An empty queue answers with no value, as a dismissed question would. Each name
                // is used once, so a second rename needs its own entry.
                if (names.empty())
                    return std::nullopt;
                const QString name = names.front();
                names.pop_front();
                return name;
            },
            [this](const QString&, const QString&) -> std::optional<QString> { return comment; },
            [this](const QStringList& choices) -> std::optional<int> {
                // The choices are recorded even when none is taken, so a test can first look at
                // what a row offers and then pick by index.
                offered = choices;
                return choice;
            },
            [this](const QString&, NoteActions::FileUse) { return chosenFile; });
        QVERIFY(window->OpenFile(path));
        // The bookmarks and the check of loaded names follow the open, from a thread.
        QCoreApplication::processEvents();
        // Events run on both sides of this call: what the open queued is handled before it, and
        // what it posts is handled before the test looks at the window.
        window->notes().notes().FinishReview();
        QCoreApplication::processEvents();
    }
    // Opens a class as a click in the tree would, by making its item current. The name is matched
    // as the tree shows it now, so after a rename the new name must be given.
    void show(const QString& name)
    {
        // The tree has two levels: DEX files on top and their classes beneath. The search covers
        // both files and stops at the first match.
        const ClassTreeModel& tree = window->classTree();
        for (int d = 0; d < tree.rowCount(); ++d) {
            const QModelIndex file = tree.index(d, 0);
            for (int k = 0; k < tree.rowCount(file); ++k) {
                const QModelIndex item = tree.index(k, 0, file);
                if (item.data(ClassTreeModel::ClassNameRole).toString() == name) {
                    window->findChild<QTreeView*>("fileView")->setCurrentIndex(item);
                    return;
                }
            }
        }
        QFAIL(qPrintable("no class " + name));
    }
    // The names as the tree shows them now, over all DEX files, so a rename or the switch to
    // original names changes the result.
    QStringList classNames() const
    {
        QStringList found;
        const ClassTreeModel& tree = window->classTree();
        for (int d = 0; d < tree.rowCount(); ++d)
            for (int k = 0; k < tree.rowCount(tree.index(d, 0)); ++k)
                found << tree.index(k, 0, tree.index(d, 0)).data(ClassTreeModel::ClassNameRole).toString();
        return found;
    }
    // Finds the first row of the listing shown that contains the text, or -1 when there is none;
    // the tests use a result below 0 to prove that a name is gone. A row number belongs to that
    // listing only and must be looked up again after show().
    int rowHolding(const QString& text) const
    {
        for (int r = 0; r < window->listing().rowCount(); ++r)
            if (window->listing().RowText(r).contains(text))
                return r;
        return -1;
    }
    QString rowData(int row, int role) const
    {
        return window->listing().index(row, 0).data(role).toString();
    }
    // Refused renames, clashing projects and import counts are reported here, so the tests look
    // for their reasons in this text.
    QString log() const { return window->findChild<QPlainTextEdit*>("infoView")->toPlainText(); }
    QString title() const { return window->listing().headerData(0, Qt::Horizontal).toString(); }
    const BookmarksModel& bookmarks() const { return window->notes().bookmarks(); }
    // The project file lies at this path with ".corvane" added.
    QString appPath() const { return dir->filePath("app.apk"); }

    // Declared before window, so that it is destroyed after it and the directory outlives the
    // window using its files.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Corvane> window;
    // Answers to the name question, taken from the front. One that was not asked for stays and
    // answers the next question.
    std::deque<QString> names;
    QString comment;
    QStringList offered;
    // Index into the choices offered. 0 takes the first, and no value stands for a question left
    // without a choice.
    std::optional<int> choice = 0;
    QString chosenFile;
    // Grows over every open() of one test; only init() clears it.
    QStringList asked;
    bool agree = true;
};

void tst_Notes::init()
{
    // The directory comes first because appPath() reads it, and the app must be written before
    // open() can load it.
    dir = std::make_unique<QTemporaryDir>();
    writeAll(appPath(), refsApp());
    // Qt Test uses one object for all test functions, so answers left by the last test would
    // otherwise be given in this one.
    names.clear();
    comment.clear();
    offered.clear();
    choice = 0;
    asked.clear();
    agree = true;
    open(appPath());
}

void tst_Notes::cleanup()
{
    // The window goes before the directory, whose destructor removes the files the window was
    // opened on.
    window.reset();
    dir.reset();
}

// Follows one rename through the tree, the title, the listing and its tooltip, another class's
// listing, the usages and quick open, then through the switch to original names.
void tst_Notes::renamedClassShowsEverywhere()
{
    show("r.Child");
    names = {"Greeter"};  // without a dot: the package stays
    window->notes().RenameAtRow(rowHolding("class r.Child"));
    // choice is 0, so if the row offers several things to rename, the class must be the first of
    // them or something else would be renamed.
    QVERIFY2(offered.isEmpty() || offered.first().contains("class r.Child"), qPrintable(offered.join('|')));

    QVERIFY2(classNames().contains("r.Greeter"), qPrintable(classNames().join(' ')));
    QVERIFY(!classNames().contains("r.Child"));
    QCOMPARE(title(), QStringLiteral("r.Greeter"));
    QVERIFY(rowHolding("class r.Greeter") >= 0);
    QCOMPARE(rowData(rowHolding("class r.Greeter"), Qt::ToolTipRole).contains("Named in the file: r.Child"), true);

    // Another class's listing, the usages, quick open.
    show("r.Extra");
    // r.Extra comes from the second DEX, so the old name must also be gone from a listing outside
    // the renamed class's own file.
    QVERIFY(rowHolding("r.Child") < 0);
    // The type index is read from the tree's item, so the test need not know which number the type
    // has in the DEX.
    window->FindUsages(0, {TargetKind::Type, window->classTree()
                                                 .ClassItem(0, 1)
                                                 .data(ClassTreeModel::TargetIndexRole)
                                                 .toUInt()});
    for (int r = 0; r < window->usages().rowCount(); ++r)
        for (int c = 0; c < window->usages().columnCount(); ++c)
            QVERIFY(!window->usages().index(r, c).data().toString().contains("r.Child"));
    // Typed in lower case, the filter still has to find r.Greeter, and by its new name.
    window->quickOpenList().Filter("greeter");
    QVERIFY(window->quickOpenList().rowCount() > 0);
    QCOMPARE(window->quickOpenList().index(0, 0).data().toString(), QStringLiteral("r.Greeter"));

    // The file's own names, on demand.
    window->findChild<QAction*>("actionShow_original_names")->setChecked(true);
    // The switch changes only what is shown. The rename is kept, so turning it off brings
    // r.Greeter back without a new rename.
    QVERIFY(classNames().contains("r.Child"));
    window->findChild<QAction*>("actionShow_original_names")->setChecked(false);
    QVERIFY(classNames().contains("r.Greeter"));

    // A package too, with a dot.
    show("r.Greeter");
    // With a dot the name is taken as a whole: r.Greeter becomes com.pay.Client, not
    // r.com.pay.Client.
    names = {"com.pay.Client"};
    window->notes().RenameAtRow(rowHolding("class r.Greeter"));
    QVERIFY(classNames().contains("com.pay.Client"));
}

// Each row gives a name to type for r.Child and a part of the message that must appear in the log.
void tst_Notes::renamesAreRefusedWithTheReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not an identifier") << "9lives" << "a name must start with a letter";
    QTest::newRow("a keyword") << "class" << "\"class\" is a Java keyword";
    QTest::newRow("a slash") << "r/Child2" << "a name cannot hold '/'";
    QTest::newRow("angle brackets") << "Child<T>" << "a name cannot hold '<'";
    QTest::newRow("control character") << "Chi\tld" << "a name cannot hold a control character";
    // 1001 plain letters form a valid identifier, so only the length can be the reason here.
    QTest::newRow("too long") << QString(1001, 'a') << "longer than";
    // Without a dot the package is kept, so "Base" becomes r.Base, which the app already has.
    QTest::newRow("another class's name") << "Base" << "r.Base";
}

// A refused rename must leave no trace except its message: the tree, the project and the undo
// history stay as they were.
void tst_Notes::renamesAreRefusedWithTheReason()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    show("r.Child");
    names = {name};
    window->notes().RenameAtRow(rowHolding("class r.Child"));
    QVERIFY(classNames().contains("r.Child"));
    QVERIFY(window->notes().notes().project().classNames.empty());
    QVERIFY2(log().contains(reason), qPrintable(log()));
    // A refusal that still added a step would give the user an undo that does nothing.
    QVERIFY(!window->notes().notes().history().canUndo());
}

// Renames a method where it is declared and looks for the new name at calls in two other classes,
// one of them in the second DEX. Then renames a parameter from the row of its method's head.
void tst_Notes::methodRenameReachesItsCallers()
{
    show("r.Base");
    names = {"sayHello"};
    const int head = rowHolding("public void greet()");
    QVERIFY(head >= 0);
    window->notes().RenameAtRow(head);
    QVERIFY(rowHolding("public void sayHello()") >= 0);
    show("r.Child");
    QVERIFY2(rowHolding("this->sayHello();") >= 0, qPrintable(window->listing().RowText(rowHolding("this->"))));
    show("r.Extra");
    QVERIFY(rowHolding("p1->sayHello();") >= 0);

    // A parameter, from the method's head.
    show("r.Child");
    const int twice = rowHolding("public static int twice(");
    names = {"count"};
    // With no choice made, the first call only fills offered and ends before a name is asked for.
    // So "count" is still in the queue for the second call, which makes the rename.
    choice = {};
    window->notes().RenameAtRow(twice);
    QVERIFY(offered.size() >= 2);  // the method and its parameter
    // The position in offered is also the answer to give, since choice is an index into the same
    // list. It is -1 when no entry matches.
    const int parameter = int(offered.indexOf(QRegularExpression("^Rename parameter.*")));
    QVERIFY2(parameter >= 0, qPrintable(offered.join('|')));
    choice = parameter;
    window->notes().RenameAtRow(twice);
    QVERIFY2(window->listing().RowText(rowHolding("twice(")).contains("int count"),
             qPrintable(window->listing().RowText(rowHolding("twice("))));
}

// Comments and bookmarks are read through roles of their own, while the row's text stays as it
// was, so searching by text keeps working on rows with notes.
void tst_Notes::commentsAndBookmarksLieOverTheListing()
{
    show("r.Child");
    const int call = rowHolding("this->greet();");
    comment = "says hello first";
    window->notes().CommentOnRow(call);
    QCOMPARE(rowData(call, ListingModel::UserCommentRole), comment);
    QVERIFY(rowData(call, Qt::ToolTipRole).contains(comment));
    window->notes().ToggleBookmarkOnRow(call);
    QVERIFY(window->listing().index(call, 0).data(ListingModel::BookmarkRole).toBool());
    const QString callText = window->listing().RowText(call);
    QVERIFY(!callText.contains(comment));  // the listing's own text stays

    QCOMPARE(bookmarks().rowCount(), 1);
    QVERIFY(bookmarks().index(0, BookmarksModel::PlaceColumn).data().toString().contains("r.Child"));
    // The comment was given to the row, not to the bookmark; the list shows it because both lie on
    // the same place.
    QCOMPARE(bookmarks().index(0, BookmarksModel::CommentColumn).data().toString(), comment);
    QVERIFY(!bookmarks().IsStale(0));

    // Another class is shown first, so going to the bookmark has to change the class as well as
    // the row.
    show("r.Base");
    window->notes().GoToBookmark(0);
    QCOMPARE(title(), QStringLiteral("r.Child"));
    QCOMPARE(int(window->here()->row), call);

    // A row of nothing to note is told so; an empty comment takes it back.
    window->notes().CommentOnRow(rowHolding("{"));
    comment.clear();
    window->notes().CommentOnRow(call);
    QCOMPARE(rowData(call, ListingModel::UserCommentRole), QString());
    // The second toggle on the same row removes the bookmark.
    window->notes().ToggleBookmarkOnRow(call);
    QCOMPARE(bookmarks().rowCount(), 0);
}

// Makes three changes of different kinds, takes them back last first, then redoes two of them and
// compares the saved file.
void tst_Notes::undoAndRedoEveryChange()
{
    auto* undo = window->findChild<QAction*>("actionUndo");
    auto* redo = window->findChild<QAction*>("actionRedo");
    // Opening an app is not a change, so there is nothing to undo yet.
    QVERIFY(!undo->isEnabled());
    show("r.Child");
    names = {"Greeter"};
    window->notes().RenameAtRow(rowHolding("class r.Child"));
    // Looked up once and used through every undo and redo below: renames, comments and bookmarks
    // change what rows show but must not move them.
    const int call = rowHolding("this->greet();");
    comment = "noted";
    window->notes().CommentOnRow(call);
    window->notes().ToggleBookmarkOnRow(call);
    QVERIFY(undo->isEnabled());

    undo->trigger();  // the bookmark
    QCOMPARE(bookmarks().rowCount(), 0);
    QCOMPARE(rowData(call, ListingModel::UserCommentRole), comment);
    undo->trigger();  // the comment
    QCOMPARE(rowData(call, ListingModel::UserCommentRole), QString());
    undo->trigger();  // the rename
    QVERIFY(classNames().contains("r.Child"));
    QCOMPARE(title(), QStringLiteral("r.Child"));
    // Three changes make exactly three steps.
    QVERIFY(!undo->isEnabled());

    // Two of three steps are redone, the rename and the comment. That is why the file below holds
    // one class name, one comment and no bookmark.
    redo->trigger();
    redo->trigger();
    QVERIFY(classNames().contains("r.Greeter"));
    QCOMPARE(rowData(call, ListingModel::UserCommentRole), comment);
    // What the project file holds follows the undo.
    const Expected<ProjectFile> saved = ReadProjectFile(appPath().toStdString() + ".corvane");
    QVERIFY(saved);
    QCOMPARE(saved->notes.classNames.size(), size_t(1));
    QCOMPARE(saved->notes.comments.size(), size_t(1));
    QVERIFY(saved->notes.bookmarks.empty());
}

// Notes must survive closing the window, and after saving elsewhere only the new file may follow
// further changes.
void tst_Notes::projectIsReadAgainWithTheApp()
{
    show("r.Base");
    names = {"Payment"};
    window->notes().RenameAtRow(rowHolding("class r.Base"));
    const int head = rowHolding("public void greet()");
    comment = "entry point";
    window->notes().CommentOnRow(head);
    window->notes().ToggleBookmarkOnRow(head);
    // No save was called: the changes themselves write the project.
    QVERIFY(QFile::exists(appPath() + ".corvane"));

    open(appPath());
    // The app is unchanged since the project was made, so it is loaded without a question.
    QVERIFY(asked.isEmpty());
    QVERIFY(classNames().contains("r.Payment"));
    QCOMPARE(bookmarks().rowCount(), 1);
    window->notes().GoToBookmark(0);
    QCOMPARE(title(), QStringLiteral("r.Payment"));
    QCOMPARE(rowData(int(window->here()->row), ListingModel::UserCommentRole), QStringLiteral("entry point"));
    QVERIFY(!window->notes().notes().history().canUndo());  // the loaded project is where undo stops

    // Saved elsewhere from now on.
    const QString elsewhere = dir->filePath("work/notes.corvane");
    // The directory is made beforehand, as the test does not rely on the save to create it.
    QVERIFY(QDir().mkpath(dir->filePath("work")));
    QVERIFY(window->notes().SaveProjectAs(elsewhere));
    QVERIFY(QFile::exists(elsewhere));
    comment = "changed";
    // From here the two files differ: the new one gets "changed", and the one beside the app keeps
    // "entry point".
    window->notes().CommentOnRow(int(window->here()->row));
    QCOMPARE(ReadProjectFile(elsewhere.toStdString())->notes.comments.begin()->second, std::string("changed"));
    QCOMPARE(ReadProjectFile(appPath().toStdString() + ".corvane")->notes.comments.begin()->second,
             std::string("entry point"));
}

// Puts a comment, a bookmark and a rename on r.Extra and a bookmark on r.Base, then opens a
// release without r.Extra. Only the r.Base note still has its place.
void tst_Notes::notesTheAppNoLongerHasAreStale()
{
    show("r.Extra");
    comment = "calls greet";
    window->notes().CommentOnRow(rowHolding("p1->greet();"));
    window->notes().ToggleBookmarkOnRow(rowHolding("p1->greet();"));
    names = {"Outsider"};
    window->notes().RenameAtRow(rowHolding("class r.Extra"));
    show("r.Base");
    window->notes().ToggleBookmarkOnRow(rowHolding("class r.Base"));

    // The next release lacks r.Extra; the project names the app it was made for.
    writeAll(appPath(), refsApp(false));
    open(appPath());
    // One question for the whole project, not one for each stale note; agree is true, so the
    // project is loaded all the same.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains("app.apk"), qPrintable(asked.first()));
    QStringList states;
    for (int r = 0; r < bookmarks().rowCount(); ++r)
        states << bookmarks().index(r, BookmarksModel::PlaceColumn).data().toString() + " "
                + bookmarks().index(r, BookmarksModel::StateColumn).data().toString();
    QCOMPARE(bookmarks().rowCount(), 3);  // the bookmark that holds, the stale one, the stale name
    // The stale bookmark and the stale name are listed. The comment adds no row, as it lies on the
    // same place as that bookmark.
    QCOMPARE(states.filter("stale").size(), 2);
    QVERIFY2(states.filter("stale").join(' ').contains("r.Extra"), qPrintable(states.join('|')));
    // Nothing is dropped: the project still holds the stale notes.
    QCOMPARE(window->notes().notes().project().comments.size(), size_t(1));
    // Keeping them matters because the project is saved after changes: notes dropped here would be
    // lost from the file too.
    QCOMPARE(window->notes().notes().project().classNames.size(), size_t(1));
}

// A project that cannot be read is touched only with the user's consent. Declining keeps its bytes
// through the open and through later changes; agreeing moves them aside.
void tst_Notes::badProjectIsLeftAsItIs()
{
    const QString project = appPath() + ".corvane";
    writeAll(project, "{ not json");
    agree = false;
    open(appPath());
    QCOMPARE(asked.size(), 1);
    QCOMPARE(readAll(project), QByteArray("{ not json"));
    // Declining gives up the project only; the app itself still opens.
    QVERIFY(window->isFileLoaded());
    // A change then is not saved over the file the user kept.
    show("r.Base");
    names = {"Payment"};
    window->notes().RenameAtRow(rowHolding("class r.Base"));
    QCOMPARE(readAll(project), QByteArray("{ not json"));

    // Agreeing puts it aside as .bak and starts anew.
    agree = true;
    open(appPath());
    QCOMPARE(readAll(project + ".bak"), QByteArray("{ not json"));
}

// Here the project file reads well but its names clash, which shows only when they are checked
// against the app after the open. All its names are then given up and the file is left alone.
void tst_Notes::clashingProjectIsGivenUpAfterTheOpen()
{
    // Two real renames first, so the project holds two entries that can be given the same name.
    show("r.Base");
    names = {"Payment"};
    window->notes().RenameAtRow(rowHolding("class r.Base"));
    show("r.Extra");
    names = {"Refund"};
    window->notes().RenameAtRow(rowHolding("class r.Extra"));

    // Edited by hand: two classes of one name.
    const std::string project = appPath().toStdString() + ".corvane";
    Expected<ProjectFile> edited = ReadProjectFile(project);
    QVERIFY(edited);
    // Bound by reference, so the assignment changes the map's own values.
    for (auto& [descriptor, name] : edited->notes.classNames)
        name = "r.Same";
    QVERIFY(WriteProjectFile(project, *edited));
    // The exact bytes are kept, since the comparisons below must notice even a rewrite with the
    // same content.
    const QByteArray written = readAll(QString::fromStdString(project));

    open(appPath());
    QVERIFY(!classNames().contains("r.Same"));
    QVERIFY(classNames().contains("r.Base"));
    QVERIFY2(log().contains("cannot stand together"), qPrintable(log()));
    QCOMPARE(readAll(QString::fromStdString(project)), written);

    // A comment made before the check has answered (while the tree shows
    // the names loaded) waits for it, and is not saved over the file either.
    QVERIFY(window->OpenFile(appPath()));
    show("r.Same");
    comment = "too soon";
    window->notes().CommentOnRow(rowHolding("class r.Same"));
    // Lets the check answer, after which the clashing names are gone from both the tree and the
    // project.
    QCoreApplication::processEvents();
    QVERIFY(!classNames().contains("r.Same"));
    QVERIFY(window->notes().notes().project().classNames.empty());
    QCOMPARE(readAll(QString::fromStdString(project)), written);
}

// Imports a mapping with usable, unknown and unreadable lines, undoes and redoes it as one step,
// and exports the result.
void tst_Notes::mappingsAreImportedAndExported()
{
    const QString mapping = dir->filePath("mapping.txt");
    // The left side is the name to show and the right side the name in the app, so r.Base becomes
    // com.example.Account. The indented lines belong to the class above them.
    writeAll(mapping, "# compiler: R8\n"
                      "com.example.Account -> r.Base:\n"
                      "    int balance -> count\n"
                      "    1:3:void deposit():10:12 -> greet\n"
                      "com.example.Missing -> r.Nowhere:\n"
                      "this line means nothing\n");
    QVERIFY(window->notes().ImportMapping(mapping));
    QVERIFY(classNames().contains("com.example.Account"));
    // The unknown line is the last one, and the lacking name is r.Nowhere. Neither stops the rest
    // from being applied.
    QVERIFY2(log().contains("1 lines not understood, 1 names this app lacks"), qPrintable(log()));
    show("r.Child");
    // The imported member names must show in r.Child, which uses the method and the field through
    // this.
    QVERIFY(rowHolding("this->deposit();") >= 0);
    QVERIFY(rowHolding("this->balance") >= 0);
    window->findChild<QAction*>("actionUndo")->trigger();  // one import, one undo
    QVERIFY(classNames().contains("r.Base"));
    // Puts the names back, as the export below writes the names now in force.
    window->findChild<QAction*>("actionRedo")->trigger();

    const QString out = dir->filePath("out.txt");
    QVERIFY(window->notes().ExportMapping(out));
    const QString written = QString::fromUtf8(readAll(out));
    QVERIFY2(written.contains("com.example.Account -> r.Base:"), qPrintable(written));
    QVERIFY(written.contains("int balance -> count"));
    // The line ranges of the imported method are not part of the exported text.
    QVERIFY(written.contains("void deposit() -> greet"));

    // A mapping that makes two classes one is refused whole.
    writeAll(mapping, "r.Base -> r.Child:\n");
    QVERIFY(!window->notes().ImportMapping(mapping));
    // The names of the earlier import stay, so a refused file changes nothing.
    QVERIFY(classNames().contains("com.example.Account"));
    QVERIFY(classNames().contains("r.Child"));
}

// Provides the QApplication that the window's widgets need. The moc file is included after it
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_Notes)
#include "tst_notes.moc"
