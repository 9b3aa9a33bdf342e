/*
 * Drives a main window through opening DEX files, by its menu action or by OpenFile, and checks
 * what the user would notice: log, title, enabled actions, message bar and model. Each test, and
 * each data row, runs between init and cleanup with a window and a temporary folder of its own, so
 * no state passes from one to the next. The file dialog is replaced by a callback whose return
 * value is the chosen path; an empty one means the user cancelled. The last test starts the dump
 * program as a separate process and judges it by exit code and output.
 */
#include "TestSupport.h"

#include "gui/MainWindow.h"
#include "dex/DexModel.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

using namespace testsupport;

class tst_OpenFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openLogsInfoAndSetsLoaded();
    void cancelledDialogOnlyLogs();
    void dialogCaptionFilterAndStartFolder();
    void refusedFileIsSaidAndChangesNothingElse_data();
    void refusedFileIsSaidAndChangesNothingElse();
    void secondOpenReplacesTheModel();
    void fileSizeBeyondTheFileIsLogged();
    void dumpToolSummaryAndRefusal();

private:
    QString copyFixture(const QString& name);
    // The widgets are found by object name, so these names must match the window's own; findChild
    // returns null for a name it does not find.
    QString logText() const { return window->findChild<QPlainTextEdit*>("infoView")->toPlainText(); }
    // Empty parts are kept, so an empty log still gives one empty line and last() is valid on it.
    QStringList logLines() const { return logText().split('\n'); }
    QWidget* messageBar() const { return window->findChild<QWidget*>("messageBar"); }
    QLabel* messageText() const { return window->findChild<QLabel*>("messageText"); }

    // Declared before the window, so that it is destroyed after it even if cleanup has not run.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Corvane> window;
};

void tst_OpenFile::init()
{
    // Comes before the window is built, so nothing stored by an earlier window reaches this one.
    // dialogCaptionFilterAndStartFolder depends on it: its first dialog must get an empty start
    // folder.
    ForgetWindowSettings();  // each window opens its first file
    dir = std::make_unique<QTemporaryDir>();
    window = std::make_unique<Corvane>();
}

void tst_OpenFile::cleanup()
{
    // The window goes first, so the folder holding its opened file exists for as long as the
    // window does.
    window.reset();
    dir.reset();
}

// Copies a fixture into the test's folder under its own name, which the title and log checks rely
// on. QFile::copy carries the permissions over, so they are set afterwards to make the copy
// writable even when the fixture is read-only. It does not overwrite, so a second call with the
// same name keeps the first copy.
QString tst_OpenFile::copyFixture(const QString& name)
{
    const QString path = dir->filePath(name);
    QFile::copy(realFixture(name), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void tst_OpenFile::openLogsInfoAndSetsLoaded()
{
    const QString path = copyFixture("settings-classes4.dex");
    // What needs a file waits for one; the title names none.
    const QStringList needFile{"actionHeader_item", "actionMethod_id_item", "actionSearch_text_right",
                               "actionFind_usages", "actionQuick_open"};
    for (const QString& name : needFile)
        QVERIFY2(!window->findChild<QAction*>(name)->isEnabled(), qPrintable(name));
    QCOMPARE(window->windowTitle(), QStringLiteral("     Corvane"));
    // The callback holds path by reference; path must therefore live until the action has been
    // triggered.
    window->setFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
    window->findChild<QAction*>("actionOpen")->trigger();
    QVERIFY(window->isFileLoaded());
    for (const QString& name : needFile)
        QVERIFY2(window->findChild<QAction*>(name)->isEnabled(), qPrintable(name));
    QCOMPARE(window->windowTitle(), QStringLiteral("settings-classes4.dex - Corvane"));
    // An empty line, then the message with the path as the dialog returned it.
    const QStringList lines = logLines();
    // QVERIFY leaves the test on failure, which keeps the index size() - 2 below from going
    // negative.
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.last(), QStringLiteral("[INFO] File %1 fully loaded").arg(path));
    QCOMPARE(lines.at(lines.size() - 2), QString());
    QCOMPARE(window->dexModel().header.class_defs_size, 4u);
    QCOMPARE(window->adler32(), window->dexModel().header.checksum);
    // The length of 20 is passed because the signature is raw bytes: without it a zero byte inside
    // would end the array early.
    QCOMPARE(window->sha1(), QByteArray(reinterpret_cast<const char*>(window->dexModel().header.signature.data()), 20));
}

void tst_OpenFile::cancelledDialogOnlyLogs()
{
    window->setFileChooser([](QWidget*, const QString&, const QString&) { return QString(); });
    window->findChild<QAction*>("actionOpen")->trigger();
    // Compares the whole log, so a new window must not have logged anything before this message.
    QCOMPARE(logText(), QStringLiteral("Select a .dex file"));
    QVERIFY(!window->isFileLoaded());
    QVERIFY(window->dexModel().isEmpty());

    // The second half cancels with a file already open: the checksum, copied beforehand, must
    // still be that of the open model.
    QVERIFY(window->OpenFile(copyFixture("settings-classes7.dex")));
    const quint32 checksum = window->dexModel().header.checksum;
    window->findChild<QAction*>("actionOpen")->trigger();
    QCOMPARE(logLines().last(), QStringLiteral("Select a .dex file"));
    QVERIFY(window->isFileLoaded());
    QCOMPARE(window->dexModel().header.checksum, checksum);
}

// File > Open asks to open a file; File > Compare with... asks for the older version.
void tst_OpenFile::dialogCaptionFilterAndStartFolder()
{
    QStringList startFolders, titles;
    QWidget* parent = nullptr;
    // Records what each dialog is given and returns an empty path, so none of the three dialogs
    // opens a file. Only the OpenFile call between them does, which is why the start folder
    // changes from empty to the fixture's folder after the first dialog.
    window->setFileChooser([&](QWidget* p, const QString& title, const QString& start) {
        parent = p;
        titles << title;
        startFolders << start;
        return QString();
    });
    window->findChild<QAction*>("actionOpen")->trigger();
    QVERIFY(window->OpenFile(copyFixture("settings-classes7.dex")));
    window->findChild<QAction*>("actionOpen")->trigger();
    window->findChild<QAction*>("actionCompare_with")->trigger();
    QCOMPARE(parent, window.get());
    const QString folder = QFileInfo(dir->path()).absoluteFilePath();
    QCOMPARE(startFolders, (QStringList{QString(), folder, folder}));
    QCOMPARE(titles, (QStringList{"Open dex file", "Open dex file", "Compare with an older version"}));
}

void tst_OpenFile::refusedFileIsSaidAndChangesNothingElse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = readAll(realFixture("settings-classes4.dex"));
    QByteArray badTable = good;
    // 65536 entries of 4 bytes starting at 0x70 (112) would end at byte 262256, far past the 6600
    // bytes of the file.
    putU32(badTable, kStringIdsSize, 0x10000);
    QTest::newRow("empty") << QByteArray() << "is empty";
    // The first 50 bytes still begin like a DEX file, so the length is the reason given. The
    // "neither" row is shorter still, yet it is refused for its kind: the kind is decided before
    // the length.
    QTest::newRow("short") << good.left(50) << "the file holds 50 bytes, less than the 112 bytes of a header_item";
    QTest::newRow("neither") << QByteArray("<html>no app</html>") << "bad.dex is neither a DEX file nor a zip archive";
    QTest::newRow("table") << badTable
                           << "string_ids (65536 entries at 0x70) run past the end of the file (6600 bytes)";
}

void tst_OpenFile::refusedFileIsSaidAndChangesNothingElse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString bad = dir->filePath("bad.dex");
    writeAll(bad, bytes);

    // Before any file: still nothing loaded.
    QVERIFY(!window->OpenFile(bad));
    QVERIFY(!window->isFileLoaded());
    QVERIFY(window->dexModel().isEmpty());
    QVERIFY(logText().startsWith("[ERROR] file not loaded: " + bad));  // the message names the file
    QVERIFY2(logText().contains(reason), qPrintable(logText()));
    // Said over the listing too, wrapped however long, until dismissed.
    QVERIFY(messageBar()->isVisibleTo(window.get()));
    // The bar shows the log message without its 8-character "[ERROR] " prefix. The whole log can
    // be compared because this is the first message in it.
    QCOMPARE(messageText()->text(), logText().mid(int(qstrlen("[ERROR] "))));
    QVERIFY(messageText()->wordWrap());
    window->findChild<QToolButton*>("messageClose")->click();
    QVERIFY(!messageBar()->isVisibleTo(window.get()));

    // After a good file: the good file's model stays.
    QVERIFY(window->OpenFile(copyFixture("settings-classes7.dex")));
    const quint32 checksum = window->dexModel().header.checksum;
    const QString before = logText();
    QVERIFY(!window->OpenFile(bad));
    QVERIFY(window->isFileLoaded());
    QCOMPARE(window->dexModel().header.checksum, checksum);
    QCOMPARE(window->dexModel().classes.size(), size_t(3));
    // The earlier log must remain as a prefix: a refusal appends to it and clears nothing.
    QVERIFY(logText().startsWith(before));
    QVERIFY(logLines().last().startsWith("[ERROR] file not loaded: "));
    QVERIFY(messageBar()->isVisibleTo(window.get()));
    // The next file that opens takes the message away.
    QVERIFY(window->OpenFile(copyFixture("settings-classes8.dex")));
    QVERIFY(!messageBar()->isVisibleTo(window.get()));
}

void tst_OpenFile::secondOpenReplacesTheModel()
{
    QVERIFY(window->OpenFile(copyFixture("settings-classes7.dex")));
    QCOMPARE(window->dexModel().classes.size(), size_t(3));
    QVERIFY(window->OpenFile(copyFixture("settings-classes8.dex")));
    // Two classes, not five: the second file's classes replace the three of the first and are not
    // added to them.
    QCOMPARE(window->dexModel().classes.size(), size_t(2));
    QCOMPARE(window->adler32(), window->dexModel().header.checksum);
}

void tst_OpenFile::fileSizeBeyondTheFileIsLogged()
{
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    // A claimed size of 10000 against 6600 real bytes gives a warning, not a refusal. The header's
    // checksum is left as it was and no longer matches the patched bytes; the file must open all
    // the same.
    putU32(bytes, kFileSize, 10000);
    const QString path = dir->filePath("long.dex");
    writeAll(path, bytes);
    QVERIFY(window->OpenFile(path));
    QVERIFY2(logText().contains("[WARNING] header file_size 10000 is larger than the file (6600 bytes)"),
             qPrintable(logText()));
    QVERIFY(logLines().last().startsWith("[INFO] File "));
}

void tst_OpenFile::dumpToolSummaryAndRefusal()
{
    QProcess dump;
    const QString out = dir->filePath("out");
    dump.start(QStringLiteral(CORVANE_DUMP_BINARY), {realFixture("settings-classes4.dex"), out});
    QVERIFY(dump.waitForFinished(60000));
    QCOMPARE(dump.exitCode(), 0);
    const QString summary = QString::fromUtf8(dump.readAllStandardOutput());
    // The pattern covers the whole output, so the summary must be a single line. The class count
    // is fixed at 4; the other counts and the time may vary.
    QVERIFY2(QRegularExpression(QStringLiteral("^.*settings-classes4.dex: 4 classes, \\d+ methods, \\d+ "
                                               "instructions, \\d+ damaged items, [0-9.]+ s\\n$"))
                 .match(summary)
                 .hasMatch(),
             qPrintable(summary));
    QVERIFY(QFileInfo(out).isDir());

    // A file is a DEX file by its first bytes; one that is neither that nor a zip archive says so.
    const std::pair<QByteArray, QByteArray> refusals[] = {
        {"dex\n038" + QByteArray(52, 'x'), "less than the 112 bytes of a header_item"},
        {QByteArray(60, 'x'), "is neither a DEX file nor a zip archive"},
    };
    for (const auto& [bytes, reason] : refusals) {
        const QString bad = dir->filePath("short.dex");
        writeAll(bad, bytes);
        dump.start(QStringLiteral(CORVANE_DUMP_BINARY), {bad, out});
        QVERIFY(dump.waitForFinished(60000));
        QCOMPARE(dump.exitCode(), 1);
        // A refusal goes to standard error alone; whoever reads summaries from standard output
        // gets nothing.
        QVERIFY(dump.readAllStandardOutput().isEmpty());
        QVERIFY2(dump.readAllStandardError().contains(reason), reason.constData());
    }
}

// Builds a QApplication around the tests, which the widgets need.
QTEST_MAIN(tst_OpenFile)
#include "tst_openfile.moc"
