// What a user records about an app: which names are allowed, renames spread
// over override families and refused when they clash, the project file read
// back exactly and written whole or not at all, obfuscation mappings read and
// written; and, headless, a mapping's names at every use site of a real app.
#include "DexSupport.h"
#include "TestSupport.h"
#include "ZipSupport.h"

#include "session/AppSession.h"
#include "session/Mapping.h"
#include "session/NameRules.h"
#include "session/ProjectFile.h"
#include "session/Renaming.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

// Two DEX files form one app in these tests, so classes are looked up across both of them.
const QString kRefsDex = QStringLiteral(CORVANE_FIXTURES "/refs/refs.dex");
const QString kRefs2Dex = QStringLiteral(CORVANE_FIXTURES "/refs/refs2.dex");

// The left side is the name to show, the right side the name in the app: r.Base is shown as
// r.Payment. r.Child maps to itself because its members need a class line above them.
// mappingsReadAndWritten expects exactly this text back, so order and indentation count.
const char kRefsMapping[] = "r.Payment -> r.Base:\n"
                            "    int total -> count\n"
                            "    void welcome() -> greet\n"
                            "r.Child -> r.Child:\n"
                            "    int doubled(int) -> twice\n";

// A small app built in memory from the two fixtures, with a session open on it. Members are
// destroyed in reverse order, so bytes must stay declared before app: the session was opened on a
// view into it.
struct RefsApp {
    RefsApp() : bytes(buildZip({{"classes.dex", readAll(kRefsDex)}, {"classes2.dex", readAll(kRefs2Dex)}}))
    {
        Expected<std::unique_ptr<AppSession>> opened = AppSession::OpenBytes(viewOf(bytes), "refs.apk");
        // A constructor cannot fail a test by returning from it as QVERIFY does, so a fixture that
        // does not open ends the whole program with its reason.
        if (!opened)
            qFatal("%s", opened.error().c_str());
        app = std::move(*opened);
    }
    // Renders the class anew on each call, so names applied in between show up. The descriptor
    // must name a class of the app, since the lookup's result is used unchecked.
    QString Listing(const char* descriptor) const
    {
        const ClassRef found = *app->FindClass(descriptor);
        return QString::fromStdString(app->RenderClass(found.dex, found.classIndex).text);
    }
    QByteArray bytes;
    std::unique_ptr<AppSession> app;
};

// Holds at least one note of each kind the round trip covers, so a kind lost in writing or reading
// makes the projects differ. The values are awkward on purpose: letters past ASCII, a two-byte
// NUL, quotes and a line break.
Project everyKindOfNote()
{
    const MemberKey run{"Lr/Child;", "run", "()V"};
    Project notes;
    notes.classNames["Lr/Base;"] = "r.Zahlung";
    notes.classNames[std::string("La\xC0\x80z;")] = "odd.Nul";  // MUTF-8 writes NUL in two bytes
    notes.methodNames[run] = "läuft";
    notes.fieldNames[{"Lr/Base;", "count", "I"}] = "total";
    // The method and the parameter's index together form the key, so 0 names the first parameter
    // of twice.
    notes.parameterNames[{{"Lr/Child;", "twice", "(I)I"}, 0}] = "amount";
    notes.localNames[{run, 3, 12}] = "item";
    notes.comments[{Anchor::Kind::Code, "Lr/Child;", run, 4}] = "the \"cast\" here\nmatters";
    // A note on the class line belongs to no member, so its member key stays empty.
    notes.comments[{Anchor::Kind::ClassLine, "Lr/Child;", {}, 0}] = "a subclass";
    notes.bookmarks.insert({Anchor::Kind::MethodHead, "Lr/Child;", run, 0});
    return notes;
}

} // namespace

class tst_Project : public QObject {
    Q_OBJECT

private slots:
    void nameRules_data();
    void nameRules();
    void projectFilesReadBackExactly();
    void badProjectFilesAreRefused_data();
    void badProjectFilesAreRefused();
    void projectsAreWrittenWholeOrNotAtAll();
    void renames_data();
    void renames();
    void mappingsReadAndWritten();
    void mappingNamesEveryUseOfARealApp();
};

void tst_Project::nameRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("forClass");
    QTest::addColumn<QString>("why");  // empty: allowed
    QTest::newRow("identifier") << "totalAmount_2$" << false << "";
    QTest::newRow("letters past ASCII") << "größe" << false << "";
    QTest::newRow("dotted class") << "com.shop.PaymentClient" << true << "";
    // Dots separate the parts of a class name and are allowed there alone.
    QTest::newRow("dotted member") << "a.b" << false << "cannot hold '.'";
    QTest::newRow("digit first") << "2fast" << false << "must start with a letter";
    QTest::newRow("keyword") << "class" << false << "is a Java keyword";
    // Each part between dots is checked by itself, and the reason quotes the part at fault.
    QTest::newRow("keyword in a class") << "com.new.X" << true << "\"new\" is a Java keyword";
    QTest::newRow("slash") << "a/b" << true << "cannot hold '/'";
    // Already refused for its first character, before the angle brackets matter as such.
    QTest::newRow("angle bracket") << "<init>" << false << "must start with a letter";
    QTest::newRow("control character") << "a\tb" << false << "control character";
    // U+2028 lies outside ASCII but breaks a line, so it is refused for the same reason as a tab.
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) << false << "control character";
    // Splits into "com", an empty part and "X"; the middle one is refused.
    QTest::newRow("empty part") << "com..X" << true << "cannot be empty";
    // One byte over the limit. The limit is in bytes, not letters, so a name past ASCII reaches it
    // sooner: "größe" has 5 letters but takes 7 bytes in UTF-8.
    QTest::newRow("too long") << QString(1001, 'a') << false << "longer than 1000 bytes";
}

void tst_Project::nameRules()
{
    QFETCH(QString, name);
    QFETCH(bool, forClass);
    QFETCH(QString, why);
    const std::string text = name.toStdString();
    const std::optional<std::string> reason = forClass ? WhyNotClassName(text) : WhyNotMemberName(text);
    // A reason must be present exactly when the row expects one, so an allowed name that is
    // refused fails here as well.
    QCOMPARE(reason.has_value(), !why.isEmpty());
    if (reason)
        QVERIFY2(QString::fromStdString(*reason).contains(why), reason->c_str());
}

void tst_Project::projectFilesReadBackExactly()
{
    const ProjectFile written{{std::string(64, 'a'), "refs.apk"}, everyKindOfNote()};
    // The round trip stays in memory; projectsAreWrittenWholeOrNotAtAll covers the same data on
    // disk.
    const Expected<ProjectFile> read = ParseProjectText(ProjectText(written));
    QVERIFY2(read.ok(), read.ok() ? "" : read.error().c_str());
    QCOMPARE(read->app.sha256, written.app.sha256);
    QCOMPARE(read->app.file, written.app.file);
    QVERIFY(read->notes == written.notes);
}

void tst_Project::badProjectFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");
    // A valid app entry shared by the rows below, so each of them is refused for the one thing it
    // gets wrong. The digest has the 64 characters of a SHA-256 in hex.
    const QByteArray app = R"("app": {"sha256": ")" + QByteArray(64, 'b') + R"(", "file": "x.apk"})";
    QTest::newRow("not JSON") << QByteArray("{ \"format\": ") << "it is not JSON";
    QTest::newRow("another format") << QByteArray(R"({"format": "other", "version": 1})") << "no Corvane project";
    QTest::newRow("a later version") << QByteArray(R"({"format": "corvane-project", "version": 7, )" + app + "}")
                                     << "its version 7 is not this program's (1)";
    // The missing app is noticed through its first required value, so the message speaks of
    // sha256.
    QTest::newRow("no app") << QByteArray(R"({"format": "corvane-project", "version": 1})")
                            << "\"sha256\" is missing or not text";
    QTest::newRow("a list that is none") << QByteArray(R"({"format": "corvane-project", "version": 1, )" + app
                                                      + R"(, "classes": 3})")
                                         << "\"classes\" is not a list";
    QTest::newRow("a name that is no text") << QByteArray(R"({"format": "corvane-project", "version": 1, )" + app
                                                         + R"(, "classes": [{"class": "La;", "name": 5}]})")
                                            << "\"name\" is missing or not text";
    QTest::newRow("an anchor of no kind")
        << QByteArray(R"({"format": "corvane-project", "version": 1, )" + app
                      + R"(, "bookmarks": [{"kind": "row", "class": "La;"}]})")
        << "none of class, field, method, code";
}

void tst_Project::badProjectFilesAreRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    const Expected<ProjectFile> read = ParseProjectText(text.toStdString());
    QVERIFY(!read.ok());
    QVERIFY2(QString::fromStdString(read.error()).contains(why), read.error().c_str());
}

// A project replaces its file whole; when it cannot be written the old file
// stays as it was, and nothing is left beside it.
void tst_Project::projectsAreWrittenWholeOrNotAtAll()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("app.apk.corvane").toStdString();
    ProjectFile project{{std::string(64, 'c'), "app.apk"}, everyKindOfNote()};
    QVERIFY(WriteProjectFile(path, project).ok());
    // The second write holds less than the first. Old text left behind the new, or comments merged
    // from the old file, would make the comparison below fail.
    project.notes.comments.clear();
    QVERIFY(WriteProjectFile(path, project).ok());
    QVERIFY(ReadProjectFile(path)->notes == project.notes);
    // Hidden files are listed too, so a temporary file left over from writing would be seen.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"app.apk.corvane"});

    const std::string folder = dir.filePath("a folder").toStdString();
    QVERIFY(QDir(dir.path()).mkdir("a folder"));
    // An existing folder cannot be replaced by a file, and in the next line the parent folder does
    // not exist. Both writes must report failure.
    QVERIFY(!WriteProjectFile(folder, project).ok());
    QVERIFY(!WriteProjectFile(dir.filePath("none/x.corvane").toStdString(), project).ok());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"app.apk.corvane"});
}

void tst_Project::renames_data()
{
    QTest::addColumn<QString>("what");    // class, method or field
    QTest::addColumn<QString>("target");  // a descriptor
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refused");  // why, or empty
    QTest::addColumn<QStringList>("shown");  // texts r.Child's listing then holds
    QTest::newRow("a class, everywhere it shows") << "class" << "Lr/Base;" << "r.Payment" << ""
                                                  << QStringList{"extends r.Payment", "new Array of r.Payment[",
                                                                 "r.Payment-><init>()"};
    // Renaming the method in r.Named must also rename r.Child's implementation, or the class would
    // no longer implement the interface.
    QTest::newRow("an interface method and its implementation")
        << "method" << "Lr/Named;->name()Ljava/lang/String;" << "label" << ""
        << QStringList{"public java.lang.String label()", "r.Named->label()"};
    QTest::newRow("through a class that inherits it") << "method" << "Lr/Base;->greet()V" << "welcome" << ""
                                                      << QStringList{"this->welcome();"};
    // The field is declared in r.Base but named here through r.Child, so the rename has to find
    // the declaring class first.
    QTest::newRow("a field read through a subclass") << "field" << "Lr/Child;->count:I" << "total" << ""
                                                     << QStringList{"v0 = this->total;", "this->total = v0;"};
    // name() returns a String and run() nothing, yet they clash: Java does not tell methods apart
    // by return type.
    QTest::newRow("two methods of one class") << "method" << "Lr/Child;->name()Ljava/lang/String;" << "run"
                                              << "would have two methods run()" << QStringList{};
    QTest::newRow("two classes") << "class" << "Lr/Child;" << "r.Named" << "would both be named r.Named"
                                 << QStringList{};
    QTest::newRow("no identifier") << "method" << "Lr/Child;->run()V" << "go on" << "cannot hold ' '"
                                   << QStringList{};
    QTest::newRow("a constructor") << "method" << "Lr/Child;-><init>()V" << "make" << "keep their names"
                                   << QStringList{};
    // String.length() is called by app code at most and never declared there, so a new name would
    // have nothing to attach to.
    QTest::newRow("framework code") << "method" << "Ljava/lang/String;->length()I" << "size"
                                    << "declared outside this app" << QStringList{};
}

void tst_Project::renames()
{
    QFETCH(QString, what);
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QString, refused);
    QFETCH(QStringList, shown);
    // A new app for each row, so names applied by one row cannot show in the next.
    RefsApp refs;
    const std::optional<TargetText> text = ParseTargetDescriptor(target.toStdString());
    QVERIFY(text);
    const MemberKey key{text->owner, text->name, text->type};
    // Each function takes the notes made so far, here none, and returns a changed set or the
    // reason for refusing. The names reach the listing only with ApplyNames below.
    const Expected<Project> renamed = what == "class" ? RenameClass(*refs.app, {}, text->owner, name.toStdString())
        : what == "method" ? RenameMethod(*refs.app, {}, key, name.toStdString())
                           : RenameField(*refs.app, {}, key, name.toStdString());
    QCOMPARE(renamed.ok(), refused.isEmpty());
    if (!renamed) {
        QVERIFY2(QString::fromStdString(renamed.error()).contains(refused), renamed.error().c_str());
        return;
    }
    ApplyNames(*refs.app, *renamed);
    const QString listing = refs.Listing("Lr/Child;");
    for (const QString& expected : shown)
        QVERIFY2(listing.contains(expected), qPrintable(expected + "\n" + listing));
    // Taken back, the file's own names stand again.
    ApplyNames(*refs.app, *renamed, NamesShown::Original);
    // The same renames are passed again with the original names asked for, so the listing must
    // differ from the renamed one.
    QVERIFY(!listing.isEmpty() && refs.Listing("Lr/Child;") != listing);
}

// A mapping's classes, fields and methods (with types in original names)
// become renames; written back, the same mapping; a line that is none and a
// name the app lacks are counted and named.
void tst_Project::mappingsReadAndWritten()
{
    RefsApp refs;
    // Four lines follow the good mapping, and only two are problems. The comment and the inlined
    // frame are accepted without being counted, the third line cannot be parsed, and r.Gone is not
    // in the app.
    const std::string text = std::string(kRefsMapping) + "# a comment\n"
                                                         "    1:2:void inlined.Other.frame():7:8 -> welcome\n"
                                                         "  this line is none\n"
                                                         "r.Gone -> r.Nowhere:\n";
    const Expected<MappingImport> mapping = ImportMapping(*refs.app, text);
    QVERIFY(mapping.ok());
    QCOMPARE(mapping->unparsedLines, 1u);
    QCOMPARE(mapping->missingNames, 1u);
    QCOMPARE(mapping->firstProblems.size(), size_t(2));
    // The keys are the app's own descriptors and the values the names to show, the reverse of the
    // order in the mapping text.
    QCOMPARE(mapping->names.classNames.at("Lr/Base;"), std::string("r.Payment"));
    QCOMPARE(mapping->names.methodNames.at({"Lr/Base;", "greet", "()V"}), std::string("welcome"));
    QCOMPARE(mapping->names.fieldNames.at({"Lr/Base;", "count", "I"}), std::string("total"));
    // Only what became a rename is written, so the four extra lines are gone and the original text
    // remains.
    QCOMPARE(QString::fromStdString(ExportMapping(mapping->names)), QString(kRefsMapping));

    // r.Base would take the name of the existing r.Named. One clash refuses the import as a whole.
    const std::string clash = "r.Named -> r.Base:\n";
    const Expected<MappingImport> refused = ImportMapping(*refs.app, clash);
    QVERIFY(!refused.ok());
    QVERIFY2(QString::fromStdString(refused.error()).contains("would both be named r.Named"), refused.error().c_str());
}

// Through the headless tool: with a mapping of a real app, every use of what
// it renames shows the new name on its listing line, and none the old one.
void tst_Project::mappingNamesEveryUseOfARealApp()
{
    QTemporaryDir dir;
    const QString mapping = dir.filePath("mapping.txt");
    writeAll(mapping, "okio.ByteBuffer -> okio.Buffer:\n"
                      "    long length() -> size\n"
                      "okio.Piece -> okio.Segment:\n"
                      "    int start -> pos\n");
    const QString app = realFixture("uiatest.apk");
    int exitCode = -1;
    // Starts a new process with the mapping for each call and returns its non-empty output lines.
    // The exit code goes into the variable outside and is overwritten by the next call, so it must
    // be checked before that.
    const auto run = [&](const QStringList& arguments) {
        QProcess dump;
        dump.start(QStringLiteral(CORVANE_DUMP_BINARY), QStringList{"--names", mapping} + arguments);
        dump.waitForFinished(120000);
        exitCode = dump.exitCode();
        return QString::fromUtf8(dump.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    // Writes the listings first: the usages found below point to lines in these files.
    run({app, dir.filePath("out")});
    QCOMPARE(exitCode, 0);
    struct Renamed {
        const char* reference;
        const char* shown;
        const char* gone;  // a pattern that must match nowhere on those lines
    };
    // The app's own names are looked up, the mapping's names must appear. The lookahead stops a
    // pattern from matching a longer name: okio.BufferedSink or okio.Buffer$X does not count as a
    // leftover okio.Buffer.
    const Renamed renamed[] = {{"Lokio/Buffer;", "okio.ByteBuffer", "okio\\.Buffer(?![\\w$])"},
                               {"Lokio/Buffer;->size()J", "->length(", "->size\\("},
                               {"Lokio/Segment;->pos:I", "->start", "->pos(?![\\w$])"}};
    for (const Renamed& r : renamed) {
        const QStringList uses = run({"--usages", r.reference, app});
        QCOMPARE(exitCode, 0);
        // Guards against a pass without any checks, should the search find next to nothing.
        QVERIFY(uses.size() > 10);
        // The last line of the output is not treated as a use.
        for (const QString& use : uses.mid(0, uses.size() - 1)) {
            // Fields are separated by tabs; the third is the listing's path below the output
            // folder and the fourth a line number counted from 1.
            const QStringList fields = use.split('\t');
            // Empty lines are kept here, unlike in run, because the line numbers count them.
            const QStringList lines =
                QString::fromUtf8(readAll(dir.filePath("out/" + fields[2]))).split('\n');
            // value() gives an empty string for a line that does not exist, so a wrong number
            // fails the next check with a message.
            const QString line = lines.value(fields[3].toInt() - 1);
            QVERIFY2(line.contains(r.shown), qPrintable(use + "\n" + line));
            QVERIFY2(!line.contains(QRegularExpression(r.gone)), qPrintable(use + "\n" + line));
        }
    }
}

// No window is needed: these tests work on sessions, files and processes and run without a
// display.
QTEST_GUILESS_MAIN(tst_Project)
#include "tst_project.moc"
