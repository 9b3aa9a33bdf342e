// Whole apps: the real APKs open with every class of every DEX file that
// dexdump finds in them, their listings are those of the DEX files alone, and
// the headless tool and the window show them file by file.
#include "TestSupport.h"
#include "ZipSupport.h"

#include "app/AppFile.h"
#include "gui/ClassTreeModel.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/StructureDialog.h"
#include "session/AppSession.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QtTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

using namespace corvane;
using namespace testsupport;

namespace {

// Every file below folder with its bytes, by path relative to it.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    // The map is ordered by relative path, so two folders can be compared with one ==, which
    // covers both the file names and the bytes.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The key leaves out the folder itself, so that trees written under different roots match.
        // readAll ends the run with qFatal on a file that cannot be read.
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

// Runs the headless tool and gives back its non-empty output lines. Standard output comes first
// and standard error after it, whatever order they were written in, so tests that mix the two
// search the text and do not count on positions.
QStringList dump(const QString& input, const QString& out, int* exitCode = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(CORVANE_DUMP_BINARY), {input, out});
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
        .split('\n', Qt::SkipEmptyParts);
}

// The listings with the names of the app's resources taken off the rows
// that load their ids: a DEX file alone has no resources to name them by.
QMap<QString, QByteArray> withoutResourceNames(QMap<QString, QByteArray> files)
{
    // The mark takes in the semicolon that ends the row's code, so that a comment standing
    // elsewhere is left alone.
    const QByteArray mark = ";    // R.";
    for (QByteArray& text : files) {
        // For "x;    // R.string.ok\r\n" the mark is found at 1, the semicolon. Removal starts at
        // 2 and stops before the line end, which leaves "x;\r\n".
        for (qsizetype at = 0; (at = text.indexOf(mark, at)) >= 0;) {
            const qsizetype end = text.indexOf("\r\n", at);
            // A last row without a line end is cut to the end of the text.
            text.remove(at + 1, (end < 0 ? text.size() : end) - at - 1);
            // Steps past the semicolon that was kept; the next search goes on from there.
            ++at;
        }
    }
    return files;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared. It calls init and cleanup around
// each of them, and takes the rows of a test from the slot of the same name ending in _data.
class tst_App : public QObject {
    Q_OBJECT

private slots:
    // A new folder for each test, and for each data row, so that no test sees the copies or
    // listings of another.
    void init() { dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { dir.reset(); }
    void classesAgreeWithDexdump_data();
    void classesAgreeWithDexdump();
    void listingsAreThoseOfTheDexFilesAlone();
    void dumpToolSummarisesEachDexFile();
    void windowShowsOneItemPerDexFileThenTheResources();
    void damagedCachedListingIsSaidInTheLog();
    void cancelledOpenLeavesTheAppOpenBefore();
    void dialogsShowTheDexFileOfTheCurrentItem();
    void laterDefinitionsAreShadowed();
    void treeFilterKeepsTheDexFilesThatMatch();
    void openReportsReadingThenWriting();

private:
    // A fixture copied into the test's folder. Tests open the copy so that files a window writes
    // beside its input land there, where they can be looked for, and not among the fixtures.
    QString copy(const QString& name)
    {
        const QString path = dir->filePath(name);
        QFile::copy(realFixture(name), path);
        // QFile::copy carries the permissions over, so a copy of a read-only fixture would be
        // read-only too.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_App::classesAgreeWithDexdump_data()
{
    QTest::addColumn<QString>("apk");
    QTest::newRow("settings.apk") << "settings.apk";
    QTest::newRow("uiatest.apk") << "uiatest.apk";
}

// The DEX files dexdump opens in an APK, in its order, with their class counts.
void tst_App::classesAgreeWithDexdump()
{
    QFETCH(QString, apk);
    QProcess dexdump;
    // dexdump is looked up in the PATH. When it cannot be started, waitForFinished returns false
    // and the test fails there.
    dexdump.start(QStringLiteral("dexdump"), {QStringLiteral("-f"), realFixture(apk)});
    QVERIFY(dexdump.waitForFinished(60000));
    const QString out = QString::fromUtf8(dexdump.readAllStandardOutput() + dexdump.readAllStandardError());
    QStringList expected;
    // From "Opened '/x/uiatest.apk:classes2.dex'" this captures classes2.dex. The first part is
    // greedy up to the last colon, so a colon in the folder's path does no harm.
    const QRegularExpression opened(QStringLiteral("Opened '[^']*:([^']+)'"));
    const QRegularExpression classes(QStringLiteral("class_defs_size\\s*: (\\d+)"));
    auto names = opened.globalMatch(out);
    auto counts = classes.globalMatch(out);
    // The nth name is paired with the nth class count, giving lines such as "classes.dex 212". If
    // one kind of line is missing, the list ends early and the comparison below fails.
    while (names.hasNext() && counts.hasNext())
        expected << names.next().captured(1) + " " + counts.next().captured(1);

    const Expected<AppFile> app = OpenApp(realFixture(apk).toStdString());
    QVERIFY2(app.ok(), app.error().c_str());
    QStringList actual;
    for (const AppDex& dex : app->dexFiles)
        actual << QString::fromStdString(dex.name) + " " + QString::number(dex.model().classes.size());
    // Compared as lists, so the order of the DEX files counts as well as their names and class
    // counts.
    QCOMPARE(actual, expected);
    QVERIFY(app->refusedDex.empty());
    QVERIFY(app->warnings.empty());
}

// One folder per DEX file, holding byte for byte what the DEX file opened on
// its own gives, but for the names of the app's resources.
void tst_App::listingsAreThoseOfTheDexFilesAlone()
{
    int status = -1;
    dump(realFixture("settings.apk"), dir->filePath("app"), &status);
    QCOMPARE(status, 0);
    for (int n = 1; n <= 9; ++n) {
        // The first DEX file carries no number: n = 1 gives classes.dex and n = 2 classes2.dex,
        // whose fixture is settings-classes2.dex.
        const QString dex = n == 1 ? "classes.dex" : QStringLiteral("classes%1.dex").arg(n);
        const QString alone = dir->filePath("alone%1").arg(n);
        dump(realFixture(QStringLiteral("settings-%1").arg(dex)), alone, &status);
        QCOMPARE(status, 0);
        // Names are taken off the app's side alone. The DEX file's own listings are compared as
        // written, so a resource name turning up there would fail.
        QVERIFY2(withoutResourceNames(filesBelow(dir->filePath("app/") + dex)) == filesBelow(alone), qPrintable(dex));
    }
    // The loop looks at nine named folders; this makes sure that the app gave no tenth.
    QCOMPARE(QDir(dir->filePath("app")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 9);
}

void tst_App::dumpToolSummarisesEachDexFile()
{
    int status = -1;
    const QString apk = realFixture("uiatest.apk");
    const QStringList lines = dump(apk, dir->filePath("out"), &status);
    QCOMPARE(status, 0);
    // One line for each of the four DEX files, then the total.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].startsWith(apk + "!/classes.dex: 212 classes, "));
    QVERIFY(lines[3].startsWith(apk + "!/classes4.dex: 1 classes, "));
    // The path is escaped because its dots would otherwise match any character. The counts that
    // other fixtures confirm are spelled out, while the time, which differs from run to run, is
    // matched by its form.
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(apk)
                                + ": 4 DEX files, 215 classes, \\d+ methods, \\d+ instructions, 0 damaged items, "
                                  "[0-9.]+ s$")
                 .match(lines[4])
                 .hasMatch(),
             qPrintable(lines[4]));

    // A DEX file that does not open is named; the others are written.
    const QString mixed = dir->filePath("mixed.apk");
    // The second entry is 7 bytes of magic and 40 zeros, the 47 bytes named in the message below,
    // and shorter than the 112 bytes of a DEX header.
    writeAll(mixed, buildZip({{"classes.dex", readAll(realFixture("settings-classes7.dex"))},
                              {"classes2.dex", QByteArray("dex\n035") + QByteArray(40, '\0')}}));
    const QStringList mixedLines = dump(mixed, dir->filePath("mixed"), &status);
    // One DEX file that opens is enough for status 0, even with another refused.
    QCOMPARE(status, 0);
    QVERIFY(mixedLines.join('\n').contains("not loaded: classes2.dex: the file holds 47 bytes"));
    QCOMPARE(QDir(dir->filePath("mixed/classes.dex")).entryList(QDir::Files).size(), 3);

    // Nothing opens: status 1 and the reason.
    const QString empty = dir->filePath("empty.apk");
    writeAll(empty, buildZip({{"README", "no code"}}));
    const QStringList emptyLines = dump(empty, dir->filePath("none"), &status);
    QCOMPARE(status, 1);
    QVERIFY(emptyLines.join('\n').contains("the archive holds no DEX file"));
}

void tst_App::windowShowsOneItemPerDexFileThenTheResources()
{
    const QString apk = copy("uiatest.apk");
    {
        // This window lives in a block of its own, so that it is gone before a second one opens
        // the same app from the cache.
        Corvane window;
        QVERIFY(window.OpenFile(apk));
        const ClassTreeModel& tree = window.classTree();
        // Four DEX files and the Resources item after them.
        QCOMPARE(tree.rowCount(), 5);
        QCOMPARE(tree.index(0, 0).data().toString(), QStringLiteral("classes.dex"));
        QCOMPARE(tree.index(3, 0).data().toString(), QStringLiteral("classes4.dex"));
        QCOMPARE(tree.index(4, 0).data().toString(), QStringLiteral("Resources"));
        QCOMPARE(tree.rowCount(tree.index(0, 0)), 212);
        const QModelIndex firstClass = tree.index(0, 0, tree.index(1, 0));
        QCOMPARE(tree.parent(firstClass), tree.index(1, 0));
        QVERIFY(QFileInfo(firstClass.data(ClassTreeModel::ListingPathRole).toString()).isFile());
        // An app's listings are kept in the cache, one folder per DEX file.
        const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + "/Corvane/";
        const QString listing = firstClass.data(ClassTreeModel::ListingPathRole).toString();
        // The folder between the cache's root and "listings" is not fixed by this test, so the
        // start and the tail of the path are checked apart.
        QVERIFY2(listing.startsWith(cache) && listing.contains("/listings/classes2.dex/"), qPrintable(listing));
        const QString log = window.findChild<QPlainTextEdit*>("infoView")->toPlainText();
        QVERIFY2(log.contains("[INFO] listings are kept in the cache: " + cache), qPrintable(log));
        QVERIFY2(log.endsWith("[INFO] File " + apk + " fully loaded: 4 DEX files, 215 classes"), qPrintable(log));
        // The class's listing is shown under its own name.
        window.findChild<QTreeView*>("fileView")->setCurrentIndex(firstClass);
        QCOMPARE(window.listing().headerData(0, Qt::Horizontal).toString(),
                 firstClass.data(ClassTreeModel::ClassNameRole).toString());
    }
    // Nothing is written beside the app; the cache keeps its listings for the
    // next open, which takes them as they are.
    QVERIFY(!QFileInfo::exists(dir->filePath("ulk")));
    Corvane again;
    QVERIFY(again.OpenFile(apk));
    const QString log = again.findChild<QPlainTextEdit*>("infoView")->toPlainText();
    // The first window logged "kept in the cache"; this other wording shows that the second open
    // reused those listings.
    QVERIFY2(log.contains("[INFO] listings are taken from the cache: "), qPrintable(log));
    const QModelIndex firstClass = again.classTree().index(0, 0, again.classTree().index(1, 0));
    again.findChild<QTreeView*>("fileView")->setCurrentIndex(firstClass);
    QVERIFY(again.listing().rowCount() > 0);
}

// A listing of the cache that was damaged since it was written shows
// nothing, and the log says which file and why.
void tst_App::damagedCachedListingIsSaidInTheLog()
{
    const QString apk = copy("uiatest.apk");
    { Corvane first; QVERIFY(first.OpenFile(apk)); }
    // The second window takes its listings from the cache the first one filled. The file is
    // damaged after this open, so the damage is met when the class is shown.
    Corvane window;
    QVERIFY(window.OpenFile(apk));
    const ClassTreeModel& tree = window.classTree();
    auto* treeView = window.findChild<QTreeView*>("fileView");
    const QModelIndex first = tree.index(0, 0, tree.index(0, 0));
    const QModelIndex second = tree.index(1, 0, tree.index(0, 0));
    const QString damaged = second.data(ClassTreeModel::ListingPathRole).toString();
    const QByteArray kept = readAll(damaged);
    // The four bytes that start an LZ4 frame: the cached listing must be compressed for the cut
    // below to give the expected message.
    QVERIFY(kept.startsWith(QByteArray("\x04\x22\x4d\x18", 4)));
    writeAll(damaged, kept.left(kept.size() - 4));
    // An intact listing is shown first, so that the 0 rows below mean the view was emptied, not
    // that it was never filled.
    treeView->setCurrentIndex(first);
    QVERIFY(window.listing().rowCount() > 0);
    treeView->setCurrentIndex(second);
    QCOMPARE(window.listing().rowCount(), 0);
    // The header names the damaged class even so, not the class shown before it.
    QCOMPARE(window.listing().headerData(0, Qt::Horizontal).toString(),
             second.data(ClassTreeModel::ClassNameRole).toString());
    const QString log = window.findChild<QPlainTextEdit*>("infoView")->toPlainText();
    // One frame, cut in its end mark.
    QVERIFY2(log.endsWith(QStringLiteral("[WARNING] listing not shown: %1: damaged compressed listing: cut short: "
                                         "the frame at 0x0 ends before its end mark")
                              .arg(damaged)),
             qPrintable(log));
}

void tst_App::cancelledOpenLeavesTheAppOpenBefore()
{
    const QString apk = copy("uiatest.apk");
    const QString dex = copy("uiatest-classes.dex");
    Corvane window;
    QVERIFY(window.OpenFile(apk));
    const ClassTreeModel& tree = window.classTree();
    // Selects the first class of the first DEX file and returns the number of rows shown. Run
    // again after each cancelled open, it shows that the app's tree and its listings still work
    // together.
    const auto showFirstClass = [&] {
        window.findChild<QTreeView*>("fileView")->setCurrentIndex(tree.index(0, 0, tree.index(0, 0)));
        return window.listing().rowCount();
    };
    const int rows = showFirstClass();
    QVERIFY(rows > 0);

    // Cancelled while its listings are written, and while its DEX files are read.
    for (const OpenStep cancelledAt : {OpenStep::WritingListings, OpenStep::ReadingDexFiles}) {
        // The callback is asked with the current step and cancels at the one under test, letting
        // the others pass.
        window.setOpenCancel([cancelledAt](OpenStep step) { return step == cancelledAt; });
        QVERIFY(!window.OpenFile(dex));
        QCOMPARE(QString::fromStdString(window.openApp()->path()), apk);
        QVERIFY(!QFileInfo::exists(dir->filePath("ulk")));  // what the DEX file had written went
        QCOMPARE(tree.rowCount(), 5);
        QCOMPARE(showFirstClass(), rows);
        const QString log = window.findChild<QPlainTextEdit*>("infoView")->toPlainText();
        QVERIFY2(log.endsWith("[INFO] opening " + dex + " cancelled"), qPrintable(log));
    }
    // With no callback the same file opens, so the refusals above came from the cancelling and not
    // from the file.
    window.setOpenCancel({});
    QVERIFY(window.OpenFile(dex));
}

void tst_App::dialogsShowTheDexFileOfTheCurrentItem()
{
    Corvane window;
    QVERIFY(window.OpenFile(copy("uiatest.apk")));
    window.findChild<QAction*>("actionHeader_item")->trigger();
    StructureDialog* header = window.structureDialog(StructureTableId::Header);
    QCOMPARE(header->windowTitle(), QStringLiteral("header_item (classes.dex)"));
    // Reads the table anew at each call, so the same lambda gives the new value once the dialog
    // has moved to another DEX file.
    const auto checksum = [&] { return header->rows().text(1, 1); };
    // The padding and upper case apply to the number alone, before "0x" is put in front: a
    // checksum of 0xabc123 is expected as 0x00ABC123.
    QCOMPARE(checksum(), QStringLiteral("0x") + QString::number(window.openApp()->dex(0).model().header.checksum, 16)
                                                    .rightJustified(8, '0').toUpper());

    // A class of another DEX file: the open dialog follows it.
    const ClassTreeModel& tree = window.classTree();
    window.findChild<QTreeView*>("fileView")->setCurrentIndex(tree.index(0, 0, tree.index(2, 0)));
    QCOMPARE(header->windowTitle(), QStringLiteral("header_item (classes3.dex)"));
    QCOMPARE(window.dexModel().header.checksum, window.openApp()->dex(2).model().header.checksum);
    // The digits are not padded here, and endsWith lets the shown text have zeros before them.
    QVERIFY(checksum().endsWith(QString::number(window.openApp()->dex(2).model().header.checksum, 16).toUpper()));
}

// Two DEX files that define the same classes: Android runs the first one's.
void tst_App::laterDefinitionsAreShadowed()
{
    const QByteArray dex = readAll(realFixture("settings-classes8.dex"));
    const QString path = dir->filePath("twice.apk");
    // The same bytes under three names, so each class is defined three times.
    writeAll(path, buildZip({{"classes.dex", dex}, {"classes2.dex", dex}, {"assets/extra.dex", dex}}));
    Corvane window;
    QVERIFY(window.OpenFile(path));
    const ClassTreeModel& tree = window.classTree();
    // Three DEX items and no Resources item, as the archive holds nothing but DEX files.
    QCOMPARE(tree.rowCount(), 3);
    QCOMPARE(tree.index(2, 0).data().toString(), QStringLiteral("assets/extra.dex (not loaded by Android at install)"));
    const QModelIndex first = tree.index(0, 0, tree.index(0, 0));
    const QModelIndex again = tree.index(0, 0, tree.index(1, 0));
    const QString name = first.data().toString();
    QCOMPARE(again.data(ClassTreeModel::ClassNameRole).toString(), name);
    QCOMPARE(again.data().toString(), name + " (shadowed by classes.dex)");
    // The third copy names the first definition, the one that runs, and not the second copy before
    // it.
    QCOMPARE(tree.index(0, 0, tree.index(2, 0)).data().toString(), name + " (shadowed by classes.dex)");
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), name);
    QVERIFY(again.data(Qt::ToolTipRole).toString().endsWith("classes.dex defines this class too; Android runs that one"));
}

// The tree of an app is named after the app's file. Filtered, it keeps the
// DEX files that hold a class whose name matches, opened.
void tst_App::treeFilterKeepsTheDexFilesThatMatch()
{
    Corvane window;
    QVERIFY(window.OpenFile(copy("uiatest.apk")));
    const ClassTreeModel& tree = window.classTree();
    QCOMPARE(tree.headerData(0, Qt::Horizontal).toString(), QStringLiteral("uiatest.apk"));
    const QString name = tree.index(0, 0, tree.index(1, 0)).data(ClassTreeModel::ClassNameRole).toString();
    // The expected DEX files are worked out from the models, apart from the tree's own filter,
    // with the same rule: the name contains the text, in either case.
    QStringList holding;
    const AppSession& app = *window.openApp();
    for (size_t d = 0; d < app.dexCount(); ++d) {
        const DexModel& model = app.dex(d).model();
        for (const ClassEntry& c : model.classes) {
            if (QString::fromStdString(model.types[c.class_idx].name).contains(name, Qt::CaseInsensitive)) {
                holding << QString::fromStdString(app.dex(d).name());
                // One match is enough to keep a DEX file; going on would list it twice.
                break;
            }
        }
    }
    // The name must leave some DEX file out, or a filter that hides nothing would pass.
    QVERIFY(!holding.isEmpty() && holding.size() < int(app.dexCount()));
    // Typed in upper case to show that the filter ignores case.
    window.findChild<QLineEdit*>("treeFilter")->setText(name.toUpper());
    QStringList shown;
    auto* view = window.findChild<QTreeView*>("fileView");
    for (int r = 0; r < tree.rowCount(); ++r) {
        shown << tree.index(r, 0).data().toString();
        QVERIFY(view->isExpanded(tree.index(r, 0)));
    }
    // An exact match, so the Resources item must be gone as well.
    QCOMPARE(shown, holding);
}

// The open's progress dialog is fed on the window's thread: first each DEX
// file read and loaded, then each listing written, each step up to its total.
void tst_App::openReportsReadingThenWriting()
{
    struct Report {
        OpenStep step;
        uint32_t done, total;
    };
    std::vector<Report> reports;
    const QThread* const window = QThread::currentThread();
    // The callback gathers what it sees and the checks come after the open, since a failing
    // QVERIFY returns only from the function it stands in.
    bool elsewhere = false;
    const OpenStepProgress progress = [&](OpenStep step, uint32_t done, uint32_t total) {
        elsewhere |= QThread::currentThread() != window;
        reports.push_back({step, done, total});
    };
    Expected<std::unique_ptr<AppSession>> opened = AppSession::Open(copy("uiatest.apk").toStdString(), progress);
    QVERIFY2(opened.ok(), opened.error().c_str());
    (*opened)->WriteListings(ListingPlace::NamesOnly(), RowIndex::Record, progress);
    QVERIFY(!elsewhere);
    // The first writing report splits the list into the reading part before it and the writing
    // part from it on.
    const auto writing = std::find_if(reports.begin(), reports.end(),
                                      [](const Report& r) { return r.step == OpenStep::WritingListings; });
    // Both parts must hold a report; this also makes the uses of writing - 1 and reports.back()
    // below valid.
    QVERIFY(writing != reports.begin() && writing != reports.end());
    QVERIFY(std::all_of(writing, reports.end(), [](const Report& r) { return r.step == OpenStep::WritingListings; }));
    for (auto step : {std::make_pair(reports.begin(), writing), std::make_pair(writing, reports.end())}) {
        // The count may start over with a new step, from 4 of 4 to a low number of 215, so the
        // first report of each part is not compared with the one before it.
        for (auto r = step.first; r != step.second; ++r)
            QVERIFY(r->done <= r->total && (r == step.first || r->done >= (r - 1)->done));
    }
    QCOMPARE((writing - 1)->done, 4u);
    QCOMPARE((writing - 1)->total, 4u);
    // The app's 215 classes, the total the headless tool gives for the same file.
    QCOMPARE(reports.back().done, 215u);
    QCOMPARE(reports.back().total, 215u);
}

// Gives the program its main, with the QApplication that the windows need. The moc output is
// included after it because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(tst_App)
#include "tst_app.moc"
