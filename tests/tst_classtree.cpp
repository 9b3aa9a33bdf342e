/*
 * Opens DEX and APK fixtures in a real main window and checks the class tree, the listing files
 * written beside the opened file, and the log. Most tests copy a fixture into a fresh temporary
 * folder, call OpenFile on the copy, and read the outcome back through the tree model, widgets
 * found by object name, and the ulk folder. Destroying the window is part of what is tested, since
 * that is when its listings are removed. The nesting rules for packages are checked on
 * ArrangeClasses directly, with no file opened, and two tests drive a second model under Qt's
 * model tester.
 */
#include "TestSupport.h"

#include "dex/DexModel.h"
#include "gui/ClassFolders.h"
#include "gui/ClassTreeModel.h"
#include "gui/MainWindow.h"
#include "listing/ListingFolder.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTreeView>

#include <functional>
#include <numeric>

using namespace testsupport;

namespace {

const QString kListingDex = QStringLiteral(CORVANE_FIXTURES "/listing/listing.dex");

// QIcon has no comparison of its own, so icons are compared by their pixels at one fixed size.
QImage iconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// The folders as lines, each indented below its parent: "shown name [full
// name]: its classes", the root's classes by their full names.
QStringList folderLines(const corvane::ClassFolders& arranged, const std::vector<QString>& names)
{
    QStringList lines;
    // A std::function, because the lambda has to call itself by name to walk the subfolders.
    const std::function<void(uint32_t, int)> add = [&](uint32_t f, int depth) {
        const corvane::ClassFolder& folder = arranged.folders[f];
        QStringList classes;
        // A name without a dot gives lastIndexOf -1, so mid(0) keeps it whole: "Main" stays
        // "Main", while "com.x.A" becomes "A".
        for (const uint32_t k : folder.classes)
            classes << (f == 0 ? names[k] : names[k].mid(names[k].lastIndexOf('.') + 1));
        const QString title = f == 0 ? QStringLiteral("root")
                                     : QStringLiteral("%1 [%2]").arg(folder.shownName, folder.name);
        // The root gets a line only if it holds classes itself. The expected lists for the package
        // layout therefore start with the first package, not with an empty root.
        if (f != 0 || !classes.isEmpty())
            lines << QString(2 * depth, ' ') + title + ": " + classes.join(' ');
        // The root's subfolders stay at depth 0 because the root line is usually absent; deeper
        // folders move two spaces in per level.
        for (const uint32_t sub : folder.subfolders)
            add(sub, f == 0 ? depth : depth + 1);
    };
    add(0, 0);
    return lines;
}

} // namespace

// Lets the layout travel through a QVariant, which addColumn and QFETCH need. The macro has to
// stand at global scope, so the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(corvane::FolderLayout)

namespace {

// Sorted by name, so the results for two folders can be compared directly. A folder that does not
// exist gives an empty list.
QStringList filesIn(const QString& folder)
{
    // Hidden files too, all but the lock that keeps other programs out.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    files.removeAll(QLatin1String(corvane::ListingFolder::kLockName));
    return files;
}

} // namespace

class tst_ClassTree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("QT_LOGGING_RULES", "default.debug=false"); }
    // Qt Test calls init and cleanup around each test function and, for a data-driven one, around
    // each row, so no row sees the window or folder of the row before.
    void init();
    void cleanup();
    void oneItemPerClassWithMembers();
    void namesAreDecodedAndListingsFoundThroughTheItem();
    void anotherOpenReplacesListingsAndTree();
    void exitRemovesOnlyWhatThisRunWrote();
    void unwritableFolderFallsBackToATemporaryOne();
    void twoWindowsNeverShareAFolder();
    void packagesAndFilter();
    void foldersNestByPackage_data();
    void foldersNestByPackage();
    void treeNamesWhatItShows();
    void resourcesFollowTheDexFiles_data();
    void resourcesFollowTheDexFiles();
    void resourcesLeaveWhileFilteringAndForADexFile();
    void damageIsCountedInTheLog();
    void dumpWritesWhatTheWindowWrites();

private:
    QString copy(const QString& from, const QString& name)
    {
        const QString path = dir->filePath(name);
        // QFile::copy does not overwrite, so a test that calls this twice has to pass different
        // names, as with a.dex and b.dex.
        QFile::copy(from, path);
        // A copy takes over the permissions of its source. Setting them here keeps a read-only
        // fixture from giving a read-only copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    // Asks the current window each time, so it stays right when a test replaces the window. It
    // must not be called between window.reset() and the next make_unique.
    const corvane::ClassTreeModel& tree() const { return window->classTree(); }
    QModelIndex classItem(const QString& text) const
    {
        // Without Qt::MatchRecursive only the top level is searched, so this finds classes in the
        // flat list but not inside package folders. The text has to be the full class name.
        const QModelIndexList found = tree().match(tree().index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
        return found.isEmpty() ? QModelIndex() : found.first();
    }
    QString childText(const QModelIndex& item, int row) const { return tree().index(row, 0, item).data().toString(); }
    QImage childIcon(const QModelIndex& item, int row) const
    {
        return iconImage(tree().index(row, 0, item).data(Qt::DecorationRole).value<QIcon>());
    }
    QString listingPath(const QModelIndex& item) const
    {
        return item.data(corvane::ClassTreeModel::ListingPathRole).toString();
    }
    // The item reached from the top by the display texts of path; a text
    // ending in "*" matches a text that starts with the rest.
    QModelIndex itemAt(const QStringList& path) const
    {
        // An invalid index stands for the root of the tree, so the first step is looked up among
        // the top rows.
        QModelIndex item;
        for (const QString& step : path) {
            const int rows = tree().rowCount(item);
            int row = 0;
            for (; row < rows; ++row) {
                const QString text = tree().index(row, 0, item).data().toString();
                // chopped(1) drops the star: "(default)*" accepts any text that starts with
                // "(default)". The first row that fits wins.
                if (step.endsWith('*') ? text.startsWith(step.chopped(1)) : text == step)
                    break;
            }
            // A step that fits no row ends the walk with an invalid index, which the tests also
            // use to show that an item is absent.
            if (row == rows)
                return {};
            item = tree().index(row, 0, item);
        }
        return item;
    }
    QString logText() const { return window->findChild<QPlainTextEdit*>("infoView")->toPlainText(); }

    // Declared before the window, so that even without cleanup() the window would be destroyed
    // first, while its folder still exists.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Corvane> window;
};

void tst_ClassTree::init()
{
    dir = std::make_unique<QTemporaryDir>();
    window = std::make_unique<Corvane>();
}

void tst_ClassTree::cleanup()
{
    // The window goes first: its destruction removes the listings it wrote into the temporary
    // folder, which must still be there for that.
    window.reset();
    dir.reset();
}

void tst_ClassTree::oneItemPerClassWithMembers()
{
    QVERIFY(window->OpenFile(copy(kListingDex, "listing.dex")));
    const corvane::DexModel& m = window->dexModel();
    // A newly opened file is shown as a flat list, so the top rows and the model's classes match
    // one to one.
    QCOMPARE(tree().rowCount(), int(m.classes.size()));
    // class_defs order, all collapsed at first.
    auto* view = window->findChild<QTreeView*>("fileView");
    for (int k = 0; k < tree().rowCount(); ++k) {
        const std::string& name = m.types[m.classes[size_t(k)].class_idx].name;
        QCOMPARE(tree().index(k, 0).data().toString().toUtf8(), QByteArray::fromStdString(name));
        QVERIFY(!view->isExpanded(tree().index(k, 0)));
    }

    const QImage field = iconImage(QIcon(":/resources/field.ico"));
    const QImage noField = iconImage(QIcon(":/resources/no_field.ico"));
    const QImage method = iconImage(QIcon(":/resources/method.ico"));
    // Guards the icon checks below. If neither icon could be loaded, both images would be null and
    // equal, and comparing with them would prove nothing.
    QVERIFY(field != noField);

    // A class with members shows it has some.
    QVERIFY(tree().hasChildren(classItem("com.example.Foo")));
    QVERIFY(!tree().hasChildren(classItem("p.Empty")));

    // Fields first, then methods, each with the icon of a defined member.
    const QModelIndex foo = classItem("com.example.Foo");
    // Two fields and one method; the order checked next relies on the fields taking rows 0 and 1.
    QCOMPARE(tree().rowCount(foo), 3);
    QCOMPARE(childText(foo, 0), QStringLiteral("MAX"));
    QCOMPARE(childText(foo, 1), QStringLiteral("name"));
    QCOMPARE(childText(foo, 2), QStringLiteral("run()"));
    QCOMPARE(childIcon(foo, 0), field);
    QCOMPARE(childIcon(foo, 2), method);
    QCOMPARE(tree().parent(tree().index(2, 0, foo)), foo);
    // Only the class item leads to a listing file; its members answer with an empty path.
    QVERIFY(listingPath(tree().index(0, 0, foo)).isEmpty());

    // A field only referred to through its class has the other icon.
    const QModelIndex ref = classItem("com.example.FieldRef");
    QCOMPARE(tree().rowCount(ref), 2);
    QCOMPARE(childText(ref, 0), QStringLiteral("count"));
    QCOMPARE(childIcon(ref, 0), field);
    QCOMPARE(childText(ref, 1), QStringLiteral("inherited"));
    QCOMPARE(childIcon(ref, 1), noField);

    // Members of a class the file does not define are not listed; a class
    // without identifiers has no children.
    QVERIFY(!classItem("pkg.Color").isValid());
    QCOMPARE(tree().rowCount(classItem("pkg.Palette")), 1);
    QCOMPARE(tree().rowCount(classItem("p.Empty")), 0);
}

void tst_ClassTree::namesAreDecodedAndListingsFoundThroughTheItem()
{
    QVERIFY(window->OpenFile(copy(kListingDex, "listing.dex")));
    const QModelIndex unicode = classItem(QStringLiteral("com.example.Grüße"));
    QVERIFY(unicode.isValid());
    QCOMPARE(childText(unicode, 0), QStringLiteral("名前"));
    const QString path = listingPath(unicode);
    QVERIFY(QFileInfo(path).isFile());
    // These are the UTF-8 bytes of "Grüße.java". The literal is split because a hex escape takes
    // in all hex digits that follow, and the "e" would be read as part of \x9f.
    QVERIFY(readAll(path).contains("Gr\xc3\xbc\xc3\x9f" "e.java"));

    // A name too long for a file name keeps its text; the item knows the substitute file.
    const QString longName = "com.example." + QString("Long").repeated(70);
    const QModelIndex item = classItem(longName);
    QVERIFY(item.isValid());
    const QString longPath = listingPath(item);
    QVERIFY(QFileInfo(longPath).isFile());
    // Measured in UTF-8 bytes, not in QString characters, because a name with non-ASCII letters
    // takes more bytes than it has characters.
    QVERIFY(QFileInfo(longPath).fileName().toUtf8().size() <= 255);
    QVERIFY(readAll(longPath).contains(longName.toUtf8()));

    // Every class has its own file in ulk beside the DEX file.
    QSet<QString> paths;
    for (int k = 0; k < tree().rowCount(); ++k)
        paths << listingPath(tree().index(k, 0));
    // The set drops duplicates, so the sizes agree only if no two classes share a path. The next
    // check adds that ulk holds no further files.
    QCOMPARE(paths.size(), tree().rowCount());
    QCOMPARE(filesIn(dir->filePath("ulk")).size(), tree().rowCount());
}

void tst_ClassTree::anotherOpenReplacesListingsAndTree()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes7.dex"), "a.dex")));
    QCOMPARE(tree().rowCount(), 3);
    const QStringList first = filesIn(dir->filePath("ulk"));
    QCOMPARE(first.size(), 3);

    // The same file again: fresh files, not a second copy appended.
    const QByteArray listing = readAll(dir->filePath("ulk/" + first.first()));
    QVERIFY(window->OpenFile(dir->filePath("a.dex")));
    QCOMPARE(tree().rowCount(), 3);
    // Comparing the whole content catches appending, which would leave the number of files at 3
    // but make each one longer.
    QCOMPARE(readAll(dir->filePath("ulk/" + first.first())), listing);

    // Another file in the same folder: only its listings and classes remain.
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes8.dex"), "b.dex")));
    QCOMPARE(tree().rowCount(), 2);
    const QStringList second = filesIn(dir->filePath("ulk"));
    QCOMPARE(second.size(), 2);
    // The counts alone could agree by chance with leftovers in place, so each name is also checked
    // against the first file's listings.
    for (const QString& name : second)
        QVERIFY(!first.contains(name));
    // The record of written files starts over with each open: 2 here, not the 3 of the first file
    // added to it.
    QCOMPARE(window->listingFolder().writtenFiles().size(), 2);

    // A file in another folder: the first folder's ulk is gone.
    QTemporaryDir other;
    const QString elsewhere = other.filePath("c.dex");
    QFile::copy(realFixture("settings-classes7.dex"), elsewhere);
    QVERIFY(window->OpenFile(elsewhere));
    QVERIFY(!QFileInfo::exists(dir->filePath("ulk")));
    QCOMPARE(filesIn(other.filePath("ulk")).size(), 3);
}

void tst_ClassTree::exitRemovesOnlyWhatThisRunWrote()
{
    // A user's own file in ulk survives, and so does ulk.
    QDir(dir->path()).mkdir("ulk");
    writeAll(dir->filePath("ulk/notes.txt"), "mine");
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes7.dex"), "a.dex")));
    // Three listings and the user's notes.txt.
    QCOMPARE(filesIn(dir->filePath("ulk")).size(), 4);
    // Destroying the window stands for leaving the program, and is what triggers the removal.
    window.reset();
    QCOMPARE(filesIn(dir->filePath("ulk")), QStringList{"notes.txt"});

    // Without foreign files ulk goes too.
    QTemporaryDir clean;
    const QString path = clean.filePath("a.dex");
    QFile::copy(realFixture("settings-classes7.dex"), path);
    window = std::make_unique<Corvane>();
    QVERIFY(window->OpenFile(path));
    QVERIFY(QFileInfo(clean.filePath("ulk")).isDir());
    // Done before the temporary folder goes out of scope, so that the missing ulk is the window's
    // work and not that of QTemporaryDir.
    window.reset();
    QVERIFY(!QFileInfo::exists(clean.filePath("ulk")));
}

void tst_ClassTree::unwritableFolderFallsBackToATemporaryOne()
{
    // A plain file of that name blocks the folder whatever rights the tests run with; taking away
    // write permission would not stop a privileged user.
    writeAll(dir->filePath("ulk"), "a file where the folder would go");
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes7.dex"), "a.dex")));
    const QString folder = QString::fromStdString(window->listingFolder().path());
    QVERIFY(folder.startsWith(QDir::tempPath()));
    QVERIFY(logText().contains("[INFO] listings are written to " + folder));
    // Read while the window is still open, since the fallback folder is removed along with it.
    QCOMPARE(filesIn(folder).size(), 3);
    const QString path = listingPath(tree().index(0, 0));
    QVERIFY(path.startsWith(folder));
    window.reset();
    QVERIFY(!QFileInfo::exists(folder));
    // The file that was in the way is neither replaced nor removed.
    QCOMPARE(readAll(dir->filePath("ulk")), QByteArray("a file where the folder would go"));
}

// Two programs that open files of one folder write beside each other, and
// the first to end leaves the other's listings alone.
void tst_ClassTree::twoWindowsNeverShareAFolder()
{
    // The order matters: the first window takes ulk and keeps it, so the second one, opening the
    // same file, has to move on to ulk-2.
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes7.dex"), "a.dex")));
    auto second = std::make_unique<Corvane>();
    QVERIFY(second->OpenFile(dir->filePath("a.dex")));
    QCOMPARE(QString::fromStdString(window->listingFolder().path()), dir->filePath("ulk"));
    QCOMPARE(QString::fromStdString(second->listingFolder().path()), dir->filePath("ulk-2"));
    QVERIFY(second->findChild<QPlainTextEdit*>("infoView")->toPlainText().contains(
        "[INFO] listings are written to " + dir->filePath("ulk-2")));
    // Ends the first window while the second still runs; its own ulk goes, the three listings in
    // ulk-2 stay.
    window.reset();
    QVERIFY(!QFileInfo::exists(dir->filePath("ulk")));
    QCOMPARE(filesIn(dir->filePath("ulk-2")).size(), 3);
    // The folder a program no longer holds is free again.
    window = std::make_unique<Corvane>();
    // ulk is taken again although ulk-2 is still in use at this point.
    QVERIFY(window->OpenFile(dir->filePath("a.dex")));
    QCOMPARE(QString::fromStdString(window->listingFolder().path()), dir->filePath("ulk"));
    second.reset();
    QVERIFY(!QFileInfo::exists(dir->filePath("ulk-2")));
}

void tst_ClassTree::foldersNestByPackage_data()
{
    // The names are in file order; the expected folders are in the form that folderLines prints.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<corvane::FolderLayout>("layout");
    QTest::addColumn<QStringList>("folders");
    using corvane::FolderLayout;
    QTest::newRow("file order, one folder") << QStringList{"b.B", "a.A", "C"} << FolderLayout::FileOrder
                                            << QStringList{"root: b.B a.A C"};
    // "com" and "com.x" hold no classes and one subfolder each, so they merge with "com.x.y" into
    // a single row.
    QTest::newRow("a single path down is one row") << QStringList{"com.x.y.A", "com.x.y.B"} << FolderLayout::ByPackage
                                                   << QStringList{"com.x.y [com.x.y]: A B"};
    // "com" has two subfolders and so keeps a row of its own. It holds no classes, hence nothing
    // after its colon.
    QTest::newRow("branches stay apart")
        << QStringList{"org.C", "com.y.B", "com.x.A"} << FolderLayout::ByPackage
        << QStringList{"com [com]: ", "  x [com.x]: A", "  y [com.y]: B", "org [org]: C"};
    // "com" has only one subfolder, but joining the two would leave no place for its own class A.
    QTest::newRow("a folder with classes keeps its subfolder")
        << QStringList{"com.x.B", "com.A"} << FolderLayout::ByPackage
        << QStringList{"com [com]: A", "  x [com.x]: B"};
    // "a" stays apart because of E; below it, "b" is empty with one subfolder and joins "c". The
    // shown name is then "b.c", the full name "a.b.c".
    QTest::newRow("joined below a branch")
        << QStringList{"a.b.c.D", "a.E"} << FolderLayout::ByPackage
        << QStringList{"a [a]: E", "  b.c [a.b.c]: D"};
    // Compared as whole strings, "x-y" would come before "x.y", since '-' sorts before '.'. By
    // segment, "x" comes before "x-y", so the folder x and all below it stand first.
    QTest::newRow("folders sort by their own segment")
        << QStringList{"x-y.A", "x.y.B", "x.z.C"} << FolderLayout::ByPackage
        << QStringList{"x [x]: ", "  y [x.y]: B", "  z [x.z]: C", "x-y [x-y]: A"};
    // Classes without a package get a folder with an empty name, so the line starts with the blank
    // that precedes the brackets.
    QTest::newRow("the default package first, never joined")
        << QStringList{"a.B", "Main", "Z"} << FolderLayout::ByPackage
        << QStringList{" []: Main Z", "a [a]: B"};
}

// Every class stands once, in its package's folder, at the row the tree
// gives it: below the subfolders, in name order.
void tst_ClassTree::foldersNestByPackage()
{
    QFETCH(QStringList, names);
    QFETCH(corvane::FolderLayout, layout);
    QFETCH(QStringList, folders);
    const std::vector<QString> all(names.begin(), names.end());
    std::vector<uint32_t> shown(all.size());
    // The indices 0, 1, 2 and so on: every class is shown, as with no filter set.
    std::iota(shown.begin(), shown.end(), 0u);
    const corvane::ClassFolders arranged = corvane::ArrangeClasses(all, shown, layout);
    QCOMPARE(folderLines(arranged, all), folders);
    // Starts at 1 because folder 0 is the root and has no parent. Each folder's stored row has to
    // lead from its parent back to the folder itself.
    for (uint32_t f = 1; f < arranged.folders.size(); ++f) {
        const corvane::ClassFolder& folder = arranged.folders[f];
        QCOMPARE(arranged.folders[folder.parent].subfolders[folder.row], f);
    }
    for (uint32_t k = 0; k < all.size(); ++k) {
        const corvane::ClassFolder& folder = arranged.folders[arranged.folderOfClass[k]];
        // A class's row counts the subfolders above it, so they are subtracted to get its place in
        // classes. In the row with "com.x.B" and "com.A", A stands at row 1 below x, which is
        // entry 0.
        QCOMPARE(folder.classes[size_t(int(arranged.rowOfClass[k]) - folder.firstClassRow())], k);
    }
}

// The tree's title says what it shows: nothing yet, a DEX file, or an app by
// its file's name (the app tests open one).
void tst_ClassTree::treeNamesWhatItShows()
{
    // A lambda, so that the header is read anew at each check and not kept from before the file
    // was opened.
    const auto title = [&] { return tree().headerData(0, Qt::Horizontal).toString(); };
    QCOMPARE(title(), QStringLiteral("Classes"));
    QVERIFY(window->OpenFile(copy(kListingDex, "listing.dex")));
    QCOMPARE(title(), QStringLiteral(".dex"));
}

// By package: nested folders, classes by their simple names and full names
// as tooltips. The filter keeps the classes whose name holds its text in
// either mode, and opens the folders that hold them; the listing on screen
// stays the tree's current item.
void tst_ClassTree::packagesAndFilter()
{
    // Not connected to the window: each change has to be repeated on it by hand for the tester to
    // see it.
    corvane::ClassTreeModel checked;  // the same tree, held to the rules of item models at each change
    QAbstractItemModelTester tester(&checked, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(window->OpenFile(copy(QStringLiteral(CORVANE_FIXTURES "/listing/listing.dex"), "l.dex")));
    const auto texts = [&](const QModelIndex& parent) {
        QStringList shown;
        for (int r = 0; r < tree().rowCount(parent); ++r)
            shown << tree().index(r, 0, parent).data().toString();
        return shown;
    };
    // The app exists only once a file has been opened, so this has to follow OpenFile.
    checked.SetApp(*window->openApp());
    checked.SetPackageMode(true);
    auto* packages = window->findChild<QAction*>("actionPackage_tree");
    // The action toggles: this first trigger turns the package view on, the second one below turns
    // it off.
    packages->trigger();
    QCOMPARE(texts({}), (QStringList{"com.example", "java.lang", "p", "pkg"}));
    QCOMPARE(tree().index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("java.lang"));
    // "java" has no row of its own, so asking for it has to lead to the joined row that covers it.
    QCOMPARE(tree().PackageItem("java"), tree().index(1, 0));  // joined with its only subfolder
    QCOMPARE(tree().PackageItem("java.lang"), tree().index(1, 0));
    const QModelIndex example = tree().index(0, 0);
    // Only the first three, because more classes of the package follow. It has no subfolders, so
    // its classes start at row 0.
    QCOMPARE(texts(example).mid(0, 3), (QStringList{"FieldRef", "Foo", QStringLiteral("Grüße")}));
    const QModelIndex foo = tree().index(1, 0, example);
    QCOMPARE(foo.data(Qt::ToolTipRole).toString(), QStringLiteral("com.example.Foo"));
    QCOMPARE(tree().parent(foo), example);
    QCOMPARE(tree().parent(tree().index(0, 0, foo)), foo);
    // Row 2 is the method after the two fields. Its display text is "run()"; the tooltip adds the
    // return type.
    QCOMPARE(tree().index(2, 0, foo).data(Qt::ToolTipRole).toString(), QStringLiteral("void run()"));
    QCOMPARE(tree().ClassItem(0, uint32_t(foo.data(corvane::ClassTreeModel::ClassIndexRole).toInt())), foo);

    auto* filter = window->findChild<QLineEdit*>("treeFilter");
    // In capitals on purpose: the classes are named "Regs...", so a hit shows that the filter
    // ignores case.
    filter->setText("REGS");
    checked.SetFilter("REGS");
    QCOMPARE(texts({}), QStringList{"com.example"});
    QCOMPARE(texts(tree().index(0, 0)), (QStringList{"RegsInstance", "RegsNoParams", "RegsStatic"}));
    auto* view = window->findChild<QTreeView*>("fileView");
    // The folder was not opened by the test; setting the filter did it.
    QVERIFY(view->isExpanded(tree().index(0, 0)));
    QCOMPARE(tree().FolderItems(), QModelIndexList{tree().index(0, 0)});
    packages->trigger();  // the flat list, filtered alike, in file order
    // The expected list is built from the DEX model and not from the tree, which makes the
    // comparison an independent check of both the filter and the order.
    QStringList inFileOrder;
    const corvane::DexModel& model = window->dexModel();
    for (const corvane::ClassEntry& c : model.classes) {
        const QString name = QString::fromStdString(model.types[c.class_idx].name);
        if (name.contains("Regs"))
            inFileOrder << name;
    }
    // Keeps the next comparison from passing with two empty lists.
    QCOMPARE(inFileOrder.size(), 3);
    QCOMPARE(texts({}), inFileOrder);
    // An invalid index answers with an empty QVariant, so this holds when the view has no current
    // item.
    QCOMPARE(window->findChild<QTreeView*>("fileView")->currentIndex().data(corvane::ClassTreeModel::ClassNameRole),
             QVariant());  // the class on screen is filtered out
    filter->clear();
    QCOMPARE(tree().rowCount(), 12);
    checked.SetFilter("no class holds this");
    QCOMPARE(checked.rowCount(), 0);
    // With no rows left, the first class has to be an invalid index and not a stale one.
    QVERIFY(!checked.FirstClassItem().isValid());
}

void tst_ClassTree::resourcesFollowTheDexFiles_data()
{
    // The path holds the display texts from the top row down, as itemAt takes them.
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("the resources after the DEX files") << QStringList{"Resources"}
                                                       << "223 entries of the resource table, in 10 types";
    QTest::newRow("a file in its folder") << QStringList{"Resources", "res", "layout", "main.xml"}
                                          << "res/layout/main.xml";
    QTest::newRow("the manifest") << QStringList{"Resources", "AndroidManifest.xml"} << "AndroidManifest.xml";
    QTest::newRow("an entry, with its R name and id")
        << QStringList{"Resources", "string", "common_google_play_services_enable_button"}
        << "R.string.common_google_play_services_enable_button = 0x7f080001";
    QTest::newRow("its value of the default configuration")
        << QStringList{"Resources", "string", "common_google_play_services_enable_button", "(default): \"Enable\""}
        << "Enable";
    QTest::newRow("its value for a language")
        << QStringList{"Resources", "string", "common_google_play_services_enable_button", "ca: \"Activa\""}
        << "Activa";
    QTest::newRow("a file's value per density")
        << QStringList{"Resources", "drawable", "common_full_open_on_phone",
                       "xhdpi: \"res/drawable-xhdpi-v4/common_full_open_on_phone.png\""}
        << "res/drawable-xhdpi-v4/common_full_open_on_phone.png";
    QTest::newRow("a style by its parent")
        << QStringList{"Resources", "style", "TextAppearance.Compat.Notification.Line2",
                       "(default): parent @style/TextAppearance.Compat.Notification.Info, no items"}
        << "parent @style/TextAppearance.Compat.Notification.Info, no items";
    // The star leaves open what the display text says after "(default)"; the items themselves are
    // checked in the tooltip.
    QTest::newRow("a style's items by attribute")
        << QStringList{"Resources", "style", "Widget.Compat.NotificationActionText", "(default)*"}
        << "3 items\n0x01010034 = ?0x01010207\n0x01010095 = @dimen/notification_action_text_size\n"
           "0x01010098 = @color/androidx_core_secondary_text_default_material_light";
}

void tst_ClassTree::resourcesFollowTheDexFiles()
{
    QFETCH(QStringList, path);
    QFETCH(QString, tooltip);
    // Static, because this function runs once per data row: the APK is copied once and then
    // reopened. It has its own folder, since init() replaces dir for each row.
    static const QString apk = [] {
        static QTemporaryDir kept;
        const QString copied = kept.filePath("settings.apk");
        QFile::copy(realFixture("settings.apk"), copied);
        return copied;
    }();
    QVERIFY(window->OpenFile(apk));
    corvane::ClassTreeModel checked;  // the same tree, held to the rules of item models
    // Attached before SetApp, so that the tester also watches the model being filled.
    QAbstractItemModelTester tester(&checked, QAbstractItemModelTester::FailureReportingMode::QtTest);
    checked.SetApp(*window->openApp());
    // Nine DEX files and the resources row.
    QCOMPARE(tree().rowCount(), 10);  // classes.dex .. classes9.dex, then the resources
    const QModelIndex item = itemAt(path);
    QVERIFY2(item.isValid(), qPrintable(path.join(" > ")));
    QCOMPARE(item.data(Qt::ToolTipRole).toString(), tooltip);
    QCOMPARE(tree().ItemAt(item).kind, corvane::TreeItem::Kind::Resource);
    // Dereferencing the node relies on the kind check just above. The node has to lead back to the
    // very item it came from.
    QCOMPARE(tree().ResourceItem(*tree().ItemAt(item).resourceNode), item);
    QCOMPARE(item.data(corvane::ClassTreeModel::TargetKindRole).toInt(), -1);
}

void tst_ClassTree::resourcesLeaveWhileFilteringAndForADexFile()
{
    QVERIFY(window->OpenFile(copy(realFixture("uiatest.apk"), "u.apk")));
    // Row 4 puts the resources behind the four rows before them.
    QCOMPARE(itemAt({"Resources"}).row(), 4);
    window->findChild<QLineEdit*>("treeFilter")->setText("Activity");
    QVERIFY(!itemAt({"Resources"}).isValid());
    // Clearing the filter brings back the row with its children, without opening the file again.
    window->findChild<QLineEdit*>("treeFilter")->clear();
    QVERIFY(itemAt({"Resources", "AndroidManifest.xml"}).isValid());
    // Opening a DEX file in the same window must not leave the previous app's resources behind.
    QVERIFY(window->OpenFile(copy(realFixture("uiatest-classes.dex"), "u.dex")));
    QVERIFY(!itemAt({"Resources"}).isValid());
}

void tst_ClassTree::damageIsCountedInTheLog()
{
    QByteArray bytes = readAll(kListingDex);
    // The header field holds the file offset of the class_defs table, whose first entry is class
    // 0.
    const quint32 classDefs = u32At(bytes, kClassDefsOff);
    // annotations_off is the sixth 4-byte field of a class_def_item, hence 20 bytes in. The value
    // points far past the end of this small file, so the annotations cannot be read.
    putU32(bytes, classDefs + 20, 0xFFFFFF00u);  // class 0's annotations_off
    const QString path = dir->filePath("damaged.dex");
    writeAll(path, bytes);
    QVERIFY(window->OpenFile(path));
    const QStringList lines = logText().split('\n');
    // The warning has to be the last line of the log, after the line about the file, and count
    // exactly the one item changed above.
    QCOMPARE(lines.last(), QStringLiteral("[WARNING] 1 damaged items; search the listings for \"bad data\""));
    QVERIFY(lines.at(lines.size() - 2).startsWith("[INFO] File "));
    // The damaged class keeps its row; all 12 classes are still listed.
    QCOMPARE(tree().rowCount(), 12);
}

void tst_ClassTree::dumpWritesWhatTheWindowWrites()
{
    QVERIFY(window->OpenFile(copy(realFixture("uiatest-classes.dex"), "u.dex")));
    QProcess dump;
    const QString out = dir->filePath("out");
    dump.start(QStringLiteral(CORVANE_DUMP_BINARY), {dir->filePath("u.dex"), out});
    // Waits up to a minute. The result is also false if the program could not be started.
    QVERIFY(dump.waitForFinished(60000));
    QCOMPARE(dump.exitCode(), 0);
    const QStringList windowFiles = filesIn(dir->filePath("ulk"));
    // Both lists are sorted, so this compares the sets of names before any content is read.
    QCOMPARE(filesIn(out), windowFiles);
    // A fixed count, so that two empty folders cannot pass as equal.
    QCOMPARE(windowFiles.size(), 212);
    // Compared with == inside QVERIFY2, so that a failure reports the name of the file that
    // differs and not its bytes.
    for (const QString& name : windowFiles)
        QVERIFY2(readAll(out + "/" + name) == readAll(dir->filePath("ulk/" + name)), qPrintable(name));
}

// Supplies main() with the application object that the widgets need before init() creates a
// window. The moc file is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(tst_ClassTree)
#include "tst_classtree.moc"
