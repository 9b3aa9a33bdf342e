// corvane-dump's command line: --help and --version on stdout, options in
// any order, a path after "--" that looks like an option, and a line no form
// takes refused with exit status 2, one line naming what is wrong and the
// help after it on stderr.
#include "TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace testsupport;

namespace {

// A run that never finished normally keeps these defaults. The -1 matches neither the 0 nor the 2
// the tests expect, so a tool that crashed, hung or did not start fails at the exit code
// comparison.
struct DumpRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The tool run in folder, so that the rows can name its files plainly.
DumpRun runDump(const QStringList& arguments, const QString& folder)
{
    QProcess dump;
    dump.setWorkingDirectory(folder);
    // The arguments go as a list with no shell between, so "--" and "-x.dex" reach the tool as
    // written.
    dump.start(QStringLiteral(CORVANE_DUMP_BINARY), arguments);
    // waitForFinished also returns false when the program could not be started, not just after 60
    // seconds. The exit code means something only after a normal exit, hence the second test.
    if (!dump.waitForFinished(60000) || dump.exitStatus() != QProcess::NormalExit)
        return {};
    return {dump.exitCode(), dump.readAllStandardOutput(), dump.readAllStandardError()};
}

} // namespace

// Qt Test runs initTestCase once before the other slots, and commandLines once for each row that
// commandLines_data adds. They all share the one folder and the help text read at the start.
class tst_Cli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLines_data();
    void commandLines();
    void jsonStandsAnywhere();
    void bytecodeFiles();

private:
    // Opening may write beside a file: the fixtures are opened as copies.
    QTemporaryDir dir;
    // Standard output of --help, which commandLines expects at the end of stderr for each refused
    // line.
    QByteArray help;
};

void tst_Cli::initTestCase()
{
    const QString compare = QStringLiteral(CORVANE_FIXTURES "/compare/");
    writeAll(dir.filePath("old.dex"), readAll(compare + "old.dex"));
    writeAll(dir.filePath("new.dex"), readAll(compare + "new.dex"));
    // The same bytes as old.dex under a name that starts with a dash, so only the name can make a
    // difference.
    writeAll(dir.filePath("-x.dex"), readAll(compare + "old.dex"));
    const DumpRun run = runDump({"--help"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    help = run.out;
    // Each byte array ends with an empty one, so an empty help would let the check for it in
    // commandLines pass unnoticed.
    QVERIFY(!help.isEmpty());
}

void tst_Cli::commandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");    // a piece of stdout; none when empty
    QTest::addColumn<QByteArray>("complaint"); // a piece of the line naming what is wrong

    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("corvane-dump --compare OLD NEW [--json]\n")
                          << QByteArray();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << QByteArray("  --usages REFERENCE ") << QByteArray();
    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("corvane-dump " CORVANE_VERSION "\n")
                             << QByteArray();
    QTest::newRow("summary") << QStringList{"--summary", "old.dex"} << 0 << QByteArray("\"kind\": \"dex\"")
                             << QByteArray();
    QTest::newRow("a path after --") << QStringList{"--summary", "--", "-x.dex"} << 0
                                     << QByteArray("\"file\": \"-x.dex\"") << QByteArray();
    QTest::newRow("bytecode") << QStringList{"--bytecode", "old.dex"} << 0 << QByteArray("|0000: ")
                              << QByteArray();
    // The option may follow both paths. The folder is not the "classes" that bytecodeFiles lists,
    // so these files cannot mix with the ones counted there.
    QTest::newRow("bytecode into a folder") << QStringList{"old.dex", "bytecode", "--bytecode"} << 0
                                            << QByteArray("old.dex: ") << QByteArray();
    QTest::newRow("bytecode, no file") << QStringList{"--bytecode"} << 2 << QByteArray()
                                       << QByteArray("--bytecode: missing FILE");
    QTest::newRow("bytecode, a path too many") << QStringList{"--bytecode", "old.dex", "out", "x"} << 2 << QByteArray()
                                               << QByteArray("--bytecode: too many arguments: x");
    // x.txt is never created: the two options must be refused as a pair, not for an unreadable
    // file.
    QTest::newRow("bytecode with names") << QStringList{"--bytecode", "--names", "x.txt", "old.dex"} << 2
                                         << QByteArray() << QByteArray("--bytecode excludes --names");
    // Exit status 2 with an empty complaint stands for help alone on stderr, with no line before
    // it.
    QTest::newRow("nothing") << QStringList{} << 2 << QByteArray() << QByteArray();
    QTest::newRow("unknown option") << QStringList{"old.dex", "--frobnicate", "out"} << 2 << QByteArray()
                                    << QByteArray("unknown option --frobnicate");
    QTest::newRow("no reference") << QStringList{"--usages"} << 2 << QByteArray() << QByteArray("--usages");
    QTest::newRow("no file") << QStringList{"--summary"} << 2 << QByteArray() << QByteArray("missing FILE");
    QTest::newRow("one path too many") << QStringList{"--summary", "old.dex", "new.dex"} << 2 << QByteArray()
                                       << QByteArray("too many arguments: new.dex");
    // The number of paths would suit --compare, so the clash of the two options is what has to be
    // reported.
    QTest::newRow("two forms") << QStringList{"--summary", "--compare", "old.dex", "new.dex"} << 2 << QByteArray()
                               << QByteArray("--summary excludes --compare");
    QTest::newRow("xml without its path") << QStringList{"--xml", "old.dex"} << 2 << QByteArray()
                                          << QByteArray("--xml: missing PATH");
    QTest::newRow("resources and xml") << QStringList{"--resources", "--xml", "old.dex", "x.xml"} << 2
                                       << QByteArray() << QByteArray("--resources excludes --xml");
    QTest::newRow("json alone") << QStringList{"--json", "old.dex", "out"} << 2 << QByteArray()
                                << QByteArray("--json requires --compare");
}

void tst_Cli::commandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, complaint);

    const DumpRun run = runDump(arguments, dir.path());
    QCOMPARE(run.exitCode, exitCode);
    // Every output contains an empty piece, so a row without one needs its own check that stdout
    // is empty.
    if (output.isEmpty())
        QVERIFY2(run.out.isEmpty(), run.out.constData());
    else
        QVERIFY2(run.out.contains(output), run.out.constData());
    if (exitCode == 0) {
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        return;
    }
    // Refused: the help follows the one line, which an empty command line goes without.
    QVERIFY2(run.err.endsWith(help), run.err.constData());
    // What stands before the help: for "--frobnicate" this leaves one line that begins
    // "corvane-dump: " and names the unknown option.
    const QByteArray line = run.err.chopped(help.size());
    if (complaint.isEmpty()) {
        QVERIFY2(line.isEmpty(), line.constData());
        return;
    }
    // One newline in all, and that at the end, means exactly one complete line.
    QVERIFY2(line.startsWith("corvane-dump: ") && line.count('\n') == 1 && line.endsWith('\n'), line.constData());
    QVERIFY2(line.contains(complaint), line.constData());
}

void tst_Cli::jsonStandsAnywhere()
{
    const DumpRun last = runDump({"--compare", "old.dex", "new.dex", "--json"}, dir.path());
    QCOMPARE(last.exitCode, 0);
    QVERIFY(last.out.startsWith("{\n"));
    // In the second order --compare stands between the two paths, which must still be taken as
    // old.dex, then new.dex. Swapped paths would change the output compared below.
    for (const QStringList& arguments : {QStringList{"--compare", "--json", "old.dex", "new.dex"},
                                         QStringList{"--json", "old.dex", "--compare", "new.dex"}}) {
        const DumpRun run = runDump(arguments, dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, last.out);
    }
}

// In a folder, each class's lines go to a file of their own, named as its
// listing is: together they are what standard output shows.
void tst_Cli::bytecodeFiles()
{
    const DumpRun printed = runDump({"--bytecode", "new.dex"}, dir.path());
    QCOMPARE(printed.exitCode, 0);
    const DumpRun written = runDump({"--bytecode", "new.dex", "classes"}, dir.path());
    QCOMPARE(written.exitCode, 0);
    // The tool ran with dir as its working directory, so its relative "classes" is this folder.
    const QDir classes(dir.filePath("classes"));
    const QStringList names = classes.entryList(QDir::Files);
    QVERIFY(!names.isEmpty());
    qsizetype total = 0;
    for (const QString& name : names) {
        QVERIFY2(name.endsWith(".bytecode"), qPrintable(name));
        const QByteArray lines = readAll(classes.filePath(name));
        // This shows that each file's lines appear together in the printed text, but not that the
        // files cover all of it.
        QVERIFY2(printed.out.contains(lines), qPrintable(name));
        total += lines.size();
    }
    // The sizes close that gap: if 100 bytes were printed, files of 60 and 30 would each be found
    // in them, yet their total of 90 would fail here.
    QCOMPARE(total, printed.out.size());
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
