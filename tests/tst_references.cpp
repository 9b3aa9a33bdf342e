// References as the listings record them: each on the row that shows it,
// definitions found where Android would resolve them, usages counted exactly
// as an independent count over dexdump's output, and the headless tool's
// usage lines.
#include "DexSupport.h"
#include "TestSupport.h"
#include "WrittenAppSupport.h"
#include "ZipSupport.h"

#include "base/ListingFormat.h"
#include "session/AppSession.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

// Some headless rows open this file by itself, while refsApp() packs it together with kRefs2Dex,
// so expected counts depend on which of the two a row uses.
const QString kRefsDex = QStringLiteral(CORVANE_FIXTURES "/refs/refs.dex");
const QString kRefs2Dex = QStringLiteral(CORVANE_FIXTURES "/refs/refs2.dex");

// The entry names are part of the expectations: definitions are compared with a "classes.dex "
// prefix, and headless lines name files under "classes2.dex/".
QByteArray refsApp()
{
    return buildZip({{"classes.dex", readAll(kRefsDex)}, {"classes2.dex", readAll(kRefs2Dex)}});
}

// The first DEX file that has an id for the text, and the id.
std::optional<std::pair<size_t, Target>> firstId(const AppReferences& refs, const TargetText& text)
{
    // Ids belong to one DEX file, so the index found here must travel with the id. The scan runs
    // upwards: a text known to both files gets index 0, one known just to the second gets 1.
    for (size_t dex = 0; dex < refs.dexCount(); ++dex) {
        if (const std::optional<uint32_t> id = FindTarget(refs.model(dex), text))
            return std::make_pair(dex, Target{text.kind, *id});
    }
    return std::nullopt;
}

// The dump is made on the first call and kept for the life of the process, so the counting
// patterns all read one text and dexdump runs once.
const QString& settingsDump()
{
    static const QString text = [] {
        QProcess dexdump;
        dexdump.start(QStringLiteral("dexdump"), {QStringLiteral("-d"), realFixture("settings.apk")});
        // The limit is five minutes in milliseconds. The wait also fails when dexdump could not be
        // started, so a missing tool aborts the run here instead of giving empty text and zero
        // counts.
        if (!dexdump.waitForFinished(300000))
            qFatal("dexdump did not finish");
        return QString::fromUtf8(dexdump.readAllStandardOutput());
    }();
    return text;
}

int matchCount(const QString& pattern)
{
    // With the multiline option ^ and $ match at line ends; without it the patterns anchored to a
    // dump line would match at most at the ends of the whole text.
    const QRegularExpression line(pattern, QRegularExpression::MultilineOption);
    int count = 0;
    // The step calls next() just to move on and drops the match. Matches are counted, not lines,
    // so two on one line would add two.
    for (auto it = line.globalMatch(settingsDump()); it.hasNext(); it.next())
        ++count;
    return count;
}

// Whether the descriptor "(params)return" names the class, or arrays of it.
bool protoNames(const QString& proto, const QString& owner)
{
    // The brackets stay outside the captured group, so "([Lr/Base;I)V" yields "Lr/Base;", "I" and
    // "V". Comparing whole types keeps "Lx/Lr/Base;" from passing for "Lr/Base;", which a
    // substring search would allow.
    static const QRegularExpression type("\\[*(L[^;]+;|[ZBSCIJFDV])");
    for (auto it = type.globalMatch(proto); it.hasNext();) {
        // Returning at the first hit makes a method count once, however often its type names the
        // class: "(Lr/Base;Lr/Base;)V" is one use.
        if (it.next().captured(1) == owner)
            return true;
    }
    return false;
}

// The methods that dexdump lists, whose type names the class.
int signaturesNaming(const QString& owner)
{
    // Fields have a "type" line of the same layout, so the opening parenthesis after the quote is
    // what limits this to methods.
    static const QRegularExpression methodType("^      type          : '(\\(.*)'$", QRegularExpression::MultilineOption);
    int count = 0;
    for (auto it = methodType.globalMatch(settingsDump()); it.hasNext();)
        count += protoNames(it.next().captured(1), owner) ? 1 : 0;
    return count;
}

// Uses of the target in dexdump's text: the instructions that name it; for a
// class everything that names it, also through arrays: instructions naming
// the type, its methods or fields, fields of its type, methods whose type
// names it, the catch clauses that catch it, and the classes that extend or
// implement it.
int dexdumpCount(const TargetText& t)
{
    // Descriptors hold characters that mean something in a pattern: unescaped, the parentheses of
    // "(I)V" would form a group and "$" an anchor. For a string target, owner carries the string's
    // text; for a type, its descriptor.
    const QString owner = QRegularExpression::escape(QString::fromStdString(t.owner));
    const QString name = QRegularExpression::escape(QString::fromStdString(t.name));
    const QString type = QRegularExpression::escape(QString::fromStdString(t.type));
    switch (t.kind) {
    // dexdump joins class and member with a dot, so "Lr/Base;->greet()V" is looked for as
    // "Lr/Base;.greet:()V". The trailing "// method@" ties the match to an instruction's operand.
    case TargetKind::Method: return matchCount(owner + "\\." + name + ":" + type + " // method@");
    case TargetKind::Field: return matchCount(owner + "\\." + name + ":" + type + " // field@");
    case TargetKind::String: return matchCount("\"" + owner + "\" // string@");
    case TargetKind::Type:
        // The terms add up without counting an instruction twice, because its line ends in either
        // "// type@" or "// method@" or "// field@". The "\[*" lets arrays of the class through.
        // signaturesNaming() gets the unescaped descriptor since it compares strings, not
        // patterns.
        return matchCount("[ ,{]\\[*" + owner + " // type@") + matchCount("[ ,]\\[*" + owner + "\\.[^ ]+ // (method|field)@")
            + matchCount("^      type          : '\\[*" + owner + "'$") + signaturesNaming(QString::fromStdString(t.owner))
            + matchCount("^          " + owner + " -> 0x") + matchCount("^  Superclass +: '" + owner + "'$")
            + matchCount("^    #\\d+ +: '" + owner + "'$");
    }
    return 0;
}

// Runs the headless tool and returns its output as non-empty lines, standard output first and then
// the error text, so a failing check can print the tool's messages too. The exit code goes to the
// caller's variable.
QStringList usages(const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(QStringLiteral(CORVANE_DUMP_BINARY), arguments);
    process.waitForFinished(120000);
    *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
        .split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Qt Test feeds a slot from the slot of the same name ending in _data, one run per row. The names
// given to QFETCH must match those of addColumn, or the run aborts.
class tst_References : public QObject {
    Q_OBJECT

private slots:
    void definitionsAndUsages_data();
    void definitionsAndUsages();
    void everyRecordStandsOnItsRow();
    void usageCountsAgreeWithDexdump_data();
    void usageCountsAgreeWithDexdump();
    void headlessUsages_data();
    void headlessUsages();
    void descriptorsReadBack_data();
    void descriptorsReadBack();
};

void tst_References::definitionsAndUsages_data()
{
    QTest::addColumn<QString>("reference");
    // "<DEX> <class>: <text on the row>", or empty when no DEX file defines it.
    QTest::addColumn<QString>("definition");
    QTest::addColumn<int>("uses");

    // Uses are counted for the reference as spelled: greet() through Child expects 1 and through
    // Base also 1, though both lead to the same row in Base.
    QTest::newRow("inherited method") << "Lr/Child;->greet()V" << "classes.dex Lr/Base;: void greet(" << 1;
    QTest::newRow("the first DEX file's class runs") << "Lr/Base;->greet()V" << "classes.dex Lr/Base;: void greet("
                                                      << 1;
    QTest::newRow("inherited field, read") << "Lr/Child;->count:I" << "classes.dex Lr/Base;: int count;" << 1;
    QTest::newRow("field, written") << "Lr/Base;->count:I" << "classes.dex Lr/Base;: int count;" << 1;
    QTest::newRow("interface method") << "Lr/Named;->name()Ljava/lang/String;"
                                      << "classes.dex Lr/Named;: java.lang.String name(" << 1;
    QTest::newRow("range call") << "Lr/Child;->twice(I)I" << "classes.dex Lr/Child;: int twice(" << 1;
    // A subclass's class line, a call of its constructor, a write of its
    // field, new-instance, new-array of it, check-cast, a method taking it
    // and the call of its method there.
    QTest::newRow("class, through arrays and a subclass") << "Lr/Base;" << "classes.dex Lr/Base;: class r.Base" << 8;
    // An array type has no class line of its own, so its definition is the element class's. Its
    // uses stay separate: 1 here, against 8 for the class, which does take in arrays.
    QTest::newRow("array type: its element class") << "[Lr/Base;" << "classes.dex Lr/Base;: class r.Base" << 1;
    QTest::newRow("implemented interface, its method called") << "Lr/Named;" << "classes.dex Lr/Named;: class r.Named"
                                                              << 2;
    // A string has uses but no defining row, hence the empty definition; the count is the sum over
    // both DEX files.
    QTest::newRow("string in two DEX files") << "\"hello\"" << "" << 3;
    // The app refers to this method and so has an id for it, but no DEX file in the app defines
    // its class. The lookup must come back empty rather than point at some other row.
    QTest::newRow("framework method") << "Ljava/lang/String;->length()I" << "" << 1;
    QTest::newRow("framework constructor") << "Ljava/lang/Object;-><init>()V" << "" << 1;
}

void tst_References::definitionsAndUsages()
{
    QFETCH(QString, reference);
    QFETCH(QString, definition);
    QFETCH(int, uses);
    WrittenApp written(refsApp());
    const std::optional<TargetText> text = ParseTargetDescriptor(reference.toStdString());
    QVERIFY(text);
    // Usages() takes the text, not an id, because its answer spans the DEX files, whose ids
    // differ.
    QCOMPARE(int(written.references().Usages(*text).size()), uses);

    // Definition() needs an id within a given DEX file, so rows without a definition must still
    // have an id somewhere for the test to get past this point.
    const auto id = firstId(written.references(), *text);
    QVERIFY(id);
    const std::optional<Location> found = written.references().Definition(id->first, id->second);
    // Both must be present or both absent; after this, an empty result means that none was
    // expected and the test is done.
    QCOMPARE(found.has_value(), !definition.isEmpty());
    if (!found)
        return;
    // The model is taken from the DEX file of the result, not from that of the id, as the
    // definition may lie in another file than the reference.
    const DexModel& model = written.references().model(found->dex);
    // Builds for example "classes.dex Lr/Base;: ". If the expected text starts with it, the rest,
    // such as "void greet(", is what the row must contain.
    const QString where = QString::fromStdString(written.app->dex(found->dex).name()) + " "
        + QString::fromStdString(*TypeDescriptor(model, model.classes[found->classIndex].class_idx)) + ": ";
    const QString row = written.Row(*found);
    QVERIFY2(definition.startsWith(where) && row.contains(definition.mid(where.size())),
             qPrintable(where + row));
}

// Each use stands on the statement of its instruction, or on the class line;
// each definition on its class line, field line or method heading; and the
// row names what was recorded.
void tst_References::everyRecordStandsOnItsRow()
{
    WrittenApp written(readAll(realFixture("uiatest.apk")));
    const AppReferences& refs = written.references();
    int checked = 0;
    for (size_t dex = 0; dex < refs.dexCount(); ++dex) {
        const DexModel& model = refs.model(dex);
        const ListingReferences& recorded = written.app->dex(dex).listings.references;
        for (uint32_t c = 0; c < model.classes.size(); ++c) {
            for (const RowTarget& use : recorded.uses(c)) {
                const QString row = written.Row({dex, c, use.row});
                // Trimming applies to the statement case alone: statements are indented, while a
                // class line has to start with its marker at the first column.
                QVERIFY2(row.trimmed().startsWith(QLatin1String(kExtraCommentOpen.data()))
                             || row.startsWith(QLatin1String(kClassMarker.data())),
                         qPrintable(row));
                // Types are left out of the name check because the listing writes them in another
                // form: "Lr/Base;" appears as "r.Base".
                if (use.target().kind == TargetKind::Method || use.target().kind == TargetKind::Field) {
                    const std::optional<TargetText> text = DescribeTarget(model, use.target());
                    QVERIFY(text && row.contains(QString::fromStdString(text->name)));
                }
                ++checked;
            }
            for (const RowTarget& definition : recorded.definitions(c)) {
                const QString row = written.Row({dex, c, definition.row});
                // Methods and types are recognised by the marker that opens their row. What
                // remains is a field, whose row is checked for the field's name.
                if (definition.target().kind == TargetKind::Method)
                    QVERIFY2(row.startsWith(QLatin1String(kMethodMarker.data())), qPrintable(row));
                else if (definition.target().kind == TargetKind::Type)
                    QVERIFY2(row.startsWith(QLatin1String(kClassMarker.data())), qPrintable(row));
                else
                    QVERIFY2(row.contains(QString::fromStdString(DescribeTarget(model, definition.target())->name)),
                             qPrintable(row));
            }
        }
    }
    // Without a lower bound the test would pass on empty records, since the loops would have
    // nothing to check. The counter covers uses, not definitions.
    QVERIFY(checked > 10000);
}

void tst_References::usageCountsAgreeWithDexdump_data()
{
    // There is no column for the expected number: it is computed from dexdump's text. The class
    // rows are chosen to exercise the different terms of the class count, such as superclass,
    // interface, catch clause, field type and signature.
    QTest::addColumn<QString>("reference");
    QTest::newRow("method called through invoke-virtual/range too")
        << "Landroidx/fragment/app/FragmentManagerImpl;->moveToState(Landroidx/fragment/app/Fragment;IIIZ)V";
    QTest::newRow("interface method of the app")
        << "Lkotlin/jvm/functions/Function1;->invoke(Ljava/lang/Object;)Ljava/lang/Object;";
    QTest::newRow("interface method of the framework") << "Ljava/util/Iterator;->hasNext()Z";
    QTest::newRow("the most used method") << "Ljava/lang/Object;-><init>()V";
    QTest::newRow("field read and written") << "Landroidx/fragment/app/Fragment;->mState:I";
    QTest::newRow("string used in many classes") << "\"selector\"";
    QTest::newRow("class made and cast") << "Ljava/util/ArrayList;";
    QTest::newRow("class in arrays") << "Ljava/lang/String;";
    QTest::newRow("class extended") << "Landroidx/fragment/app/Fragment;";
    QTest::newRow("interface implemented") << "Ljava/lang/Runnable;";
    QTest::newRow("exception caught") << "Ljava/io/IOException;";
    QTest::newRow("class of fields and signatures") << "Landroid/content/Context;";
}

void tst_References::usageCountsAgreeWithDexdump()
{
    QFETCH(QString, reference);
    // Static, so the app is read and written once and shared by the rows; the rows must therefore
    // leave it unchanged.
    static WrittenApp written(readAll(realFixture("settings.apk")));
    const std::optional<TargetText> text = ParseTargetDescriptor(reference.toStdString());
    QVERIFY(text);
    const int expected = dexdumpCount(*text);
    // If a pattern no longer fitted dexdump's layout it would count 0, and that would agree with
    // an empty list of usages. Requiring a positive number rules this out.
    QVERIFY(expected > 0);
    QCOMPARE(int(written.references().Usages(*text).size()), expected);
}

void tst_References::headlessUsages_data()
{
    QTest::addColumn<QStringList>("arguments");  // APP stands for a two-DEX app made of the fixtures
    QTest::addColumn<int>("exitCode");
    // Lines of the output; one ending in a tab is the start of a line, whose
    // number must then be that of a listing line holding lineHolds, and whose
    // last column is the kind of use.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("lineHolds");
    QTest::addColumn<QString>("kind");
    const QString dex = kRefsDex;
    // The columns are class, method, listing file, line number and kind, parted by tabs. This app
    // is a single DEX file, so the file column has no "classes.dex/" folder, unlike the rows for
    // APP.
    QTest::newRow("a method") << QStringList{"--usages", "Lr/Child;->twice(I)I", dex} << 0
                              << QStringList{"Lr/Child;\tLr/Child;->run()V\tr.Child.ulk\t",
                                             "1 use of Lr/Child;->twice(I)I"}
                              << "r.Child->twice(v0);" << "call";
    // The method column stays in place but empty, hence the two tabs in a row; dropping it would
    // shift the file and line columns.
    QTest::newRow("a class line has no method")
        << QStringList{"--usages", "Lr/Named;", dex} << 0
        << QStringList{"Lr/Child;\t\tr.Child.ulk\t", "2 uses of Lr/Named;"}
        << "implements r.Named" << "supertype";
    QTest::newRow("a class: a method taking it") << QStringList{"--usages", "Lr/Base;", "APP"} << 0
                                                  << QStringList{"Lr/Extra;\tLr/Extra;->call(Lr/Base;)V\tclasses2.dex/r.Extra.ulk\t",
                                                                 "8 uses of Lr/Base;"}
                                                  << "call(r.Base p1)" << "signature";
    // Finding no use is a normal answer with exit code 0. The last two rows set it apart from a
    // malformed reference, which gives 2, and a file that is not there, which gives 1.
    QTest::newRow("nothing uses it") << QStringList{"--usages", "Lr/Nowhere;", dex} << 0
                                     << QStringList{"0 uses of Lr/Nowhere;"} << QString() << QString();
    QTest::newRow("a string, in each DEX file of an app")
        << QStringList{"--usages", "\"hello\"", "APP"} << 0
        << QStringList{"Lr/Extra;\tLr/Extra;->call(Lr/Base;)V\tclasses2.dex/r.Extra.ulk\t", "3 uses of \"hello\""}
        << "\"hello\"" << "string";
    QTest::newRow("not a reference") << QStringList{"--usages", "r.Child", dex} << 2 << QStringList{} << QString()
                                     << QString();
    QTest::newRow("no such file") << QStringList{"--usages", "Lr/Child;", dex + ".missing"} << 1 << QStringList{}
                                  << QString() << QString();
}

void tst_References::headlessUsages()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(QString, lineHolds);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString app = dir.filePath("app.apk");
    writeAll(app, refsApp());
    // The anchors make this replace an argument that is exactly APP, not those letters inside a
    // path.
    arguments.replaceInStrings(QRegularExpression("^APP$"), app);
    int code = -1;
    const QStringList output = usages(arguments, &code);
    QCOMPARE(code, exitCode);
    for (const QString& line : lines) {
        // A line without a trailing tab must equal a whole line of the output; being part of one
        // is not enough.
        if (!line.endsWith('\t')) {
            QVERIFY2(output.contains(line), qPrintable(output.join('\n')));
            continue;
        }
        // The given start is escaped, then a number and the kind must complete the line, as in
        // "Lr/Child;\tLr/Child;->run()V\tr.Child.ulk\t12\tcall". The kind goes in as a pattern, so
        // it must stay plain words.
        const QStringList found =
            output.filter(QRegularExpression("^" + QRegularExpression::escape(line) + "\\d+\t" + kind + "$"));
        QVERIFY2(found.size() == 1, qPrintable(output.join('\n')));
        // The line number is that of the listing file corvane-dump writes.
        const QStringList fields = found.front().split('\t');
        // The last argument is the input file, so this second run writes the listings of the same
        // app. It overwrites code, which is why the exit code is compared before the loop.
        usages({arguments.last(), dir.filePath("out")}, &code);
        const QStringList listing = QString::fromUtf8(readAll(dir.filePath("out/" + fields[2]))).split('\n');
        // Line numbers count from 1, the list from 0. value() gives an empty string for an index
        // out of range, so a wrong number fails the check instead of reading past the end.
        QVERIFY2(listing.value(fields[3].toInt() - 1).contains(lineHolds), qPrintable(found.front()));
    }
}

void tst_References::descriptorsReadBack_data()
{
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<bool>("valid");
    QTest::newRow("method") << "Lcom/x/Y;->name(ILjava/lang/String;)V" << true;
    QTest::newRow("constructor") << "Lcom/x/Y;-><init>()V" << true;
    QTest::newRow("field") << "Lcom/x/Y;->name:I" << true;
    QTest::newRow("class") << "Lcom/x/Y;" << true;
    QTest::newRow("array") << "[[I" << true;
    // The outermost quotes delimit the string and the inner ones belong to it, unescaped.
    QTest::newRow("string with quotes inside") << "\"say \"hi\"\"" << true;
    QTest::newRow("empty string") << "\"\"" << true;
    QTest::newRow("dotted name") << "com.x.Y" << false;
    QTest::newRow("member without type") << "Lcom/x/Y;->name" << false;
    // One quote cannot both open and close a string, whereas two, as in the empty string above,
    // can.
    QTest::newRow("lone quote") << "\"" << false;
    QTest::newRow("nothing") << "" << false;
}

void tst_References::descriptorsReadBack()
{
    QFETCH(QString, descriptor);
    QFETCH(bool, valid);
    const std::optional<TargetText> text = ParseTargetDescriptor(descriptor.toStdString());
    QCOMPARE(text.has_value(), valid);
    // Writing the parsed target back must give the input character for character, so a parser that
    // accepts a text but loses part of it fails. Rejected texts have nothing to write back.
    if (text)
        QCOMPARE(QString::fromStdString(TargetDescriptor(*text)), descriptor);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_References)
#include "tst_references.moc"
