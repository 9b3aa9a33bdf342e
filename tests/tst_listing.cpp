/*
 * Compares the text ListingWriter produces for DEX classes with exact expected bytes, with
 * dexdump's reading of the same files and with its own output on repeated writes. A typical test
 * loads a fixture, builds a writer over its bytes and model, calls WriteClass or WriteEncodedValue
 * to append to a string, then checks that string and what the writer gathered: register names,
 * defined members and damage counts. Test functions ending in _data supply the rows that their
 * partner fetches. Some rows patch offsets in the fixture to prove that damage stays within one
 * class. The last two tests cover listings written to a folder and the lock that guards it.
 */
#include "DexSupport.h"
#include "TestSupport.h"

#include "dex/TypeNames.h"
#include "listing/ClassListings.h"
#include "listing/ListingText.h"
#include "listing/ListingWriter.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

// The fixture root is joined to the path by literal concatenation at compile time, so
// CORVANE_FIXTURES has to expand to a string literal.
const QString kListingDex = QStringLiteral(CORVANE_FIXTURES "/listing/listing.dex");
const QString kFaithfulDex = QStringLiteral(CORVANE_FIXTURES "/faithful/faithful.dex");

using Loaded = LoadedBytes;

// Looks a class up by its dotted name, such as com.example.Foo, not by its descriptor. The result
// is a position in the class list, which is what WriteClass takes; it is not a type index. With
// duplicate names the first wins, and -1 means the name was not found.
int classIndexOf(const DexModel& m, const char* name)
{
    for (size_t k = 0; k < m.classes.size(); ++k) {
        if (m.types[m.classes[k].class_idx].name == name)
            return int(k);
    }
    return -1;
}

// Builds a fresh writer for each call, so the stats handed back count just the one class. A caller
// that needs marks or counts across several classes has to keep a writer of its own.
QByteArray listingOf(const Loaded& l, const char* name, ListingStats* stats = nullptr)
{
    ListingWriter writer(l.view(), l.model());
    const int k = classIndexOf(l.model(), name);
    // An unknown name gives a text no listing can equal, so a comparison fails with a readable
    // message. In that case stats is left untouched.
    if (k < 0)
        return "no such class";
    std::string out;
    writer.WriteClass(uint32_t(k), out);
    if (stats)
        *stats = writer.stats();
    return QByteArray::fromStdString(out);
}

// Ends each given line with CR LF. A listing's last line ends in a lone CR instead, which is why
// the expected texts below append their closing marker after this call and not through it.
QByteArray crlf(std::initializer_list<const char*> lines)
{
    QByteArray out;
    for (const char* line : lines)
        out += QByteArray(line) + "\r\n";
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name adds _data to another's is called
// first to fill the table, and the test then runs once per row, so the two names must stay in
// step.
class tst_Listing : public QObject {
    Q_OBJECT

private slots:
    void wholeListings_data();
    void wholeListings();
    void registerNames_data();
    void registerNames();
    void encodedValues_data();
    void encodedValues();
    void nestingHasALimit();
    void stringsCannotForgeStructure();
    void oneNamePerRegisterAndParameter_data();
    void oneNamePerRegisterAndParameter();
    void membersAreMarkedDefined();
    void writingAgainGivesTheSameText_data();
    void writingAgainGivesTheSameText();
    void agreesWithDexdump_data();
    void agreesWithDexdump();
    void damage_data();
    void damage();
    void filesMatchOneWriterInClassOrder();
    void listingFolderLocks();
};

void tst_Listing::wholeListings_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QByteArray>("expected");

    // The fourteen lines passed to crlf and the closing marker make the fifteen. A blank line
    // stands before each section heading, and an abstract method still gets an empty pair of
    // braces.
    QTest::newRow("fifteen lines") << QByteArray("com.example.Foo")
                                   << crlf({"/* Original source file: Foo.java */", "",
                                            "<DEF_CLASS>public abstract class com.example.Foo extends java.lang.Object",
                                            "<DEF_CLASS_START>{ ", "", "    //    Static fields",
                                            "    public static final int MAX = 10;", "", "    //   Instance fields",
                                            "    private java.lang.String name;", "", "    //    Virtual methods",
                                            "<DEF_METHOD>    public abstract void run()", "    { }"})
            + "<DEF_CLASS_END>}\r";
    // With no members at all, the opening marker is followed directly by the closing one, without
    // section headings or blank lines. A class without a source file name still gets the first
    // comment line, with a fixed text in place of the name.
    QTest::newRow("no class data, no source, interfaces")
        << QByteArray("p.Empty")
        << crlf({"/* Original source file: unknown... */", "",
                 "<DEF_CLASS>public interface abstract class p.Empty extends java.lang.Object implements p.First, "
                 "p.Second, p.Third",
                 "<DEF_CLASS_START>{ "})
            + "<DEF_CLASS_END>}\r";
    // When there is no superclass the extends clause is left out altogether, not written with an
    // empty name.
    QTest::newRow("no superclass") << QByteArray("java.lang.Object")
                                   << crlf({"/* Original source file: Object.java */", "",
                                            "<DEF_CLASS>public class java.lang.Object", "<DEF_CLASS_START>{ "})
            + "<DEF_CLASS_END>}\r";
    QTest::newRow("runtime annotation")
        << QByteArray("com.example.Marked")
        << crlf({"/* Original source file: Marked.java */", "",
                 "<DEF_CLASS>public class com.example.Marked extends java.lang.Object", "<DEF_CLASS_START>{ ",
                 "    /*", "    - VISIBILITY_RUNTIME annotation", "      Type of annotation: com.example.Marker",
                 "      value = 5", "    */"})
            + "<DEF_CLASS_END>}\r";
    // Array elements are separated by commas and the last one ends in a semicolon. The array opens
    // on the line of the element's name and closes on a line of its own.
    QTest::newRow("array of three strings")
        << QByteArray("com.example.Listed")
        << crlf({"/* Original source file: Listed.java */", "",
                 "<DEF_CLASS>public class com.example.Listed extends java.lang.Object", "<DEF_CLASS_START>{ ",
                 "    /*", "    - VISIBILITY_BUILD annotation", "      Type of annotation: com.example.Strings",
                 "      value =  {", "       \"a\",", "       \"b\",", "       \"c\";", "    }", "    */"})
            + "<DEF_CLASS_END>}\r";
    QTest::newRow("field value")
        << QByteArray("com.example.FieldRef")
        << crlf({"/* Original source file: FieldRef.java */", "",
                 "<DEF_CLASS>public class com.example.FieldRef extends java.lang.Object", "<DEF_CLASS_START>{ ",
                 "    /*", "    - VISIBILITY_SYSTEM annotation", "      Type of annotation: com.example.Ref",
                 "      a_field = com.example.FieldRef: inherited", "      b_next = true", "    */", "", "    //   Instance fields",
                 "    public int count;"})
            + "<DEF_CLASS_END>}\r";
    // An enum constant is written by its bare name, with type and class in a trailing comment.
    // That puts "//" on a field line, which agreesWithDexdump has to allow for when it picks out
    // the fields.
    QTest::newRow("enum static value")
        << QByteArray("pkg.Palette")
        << crlf({"/* Original source file: Palette.java */", "",
                 "<DEF_CLASS>public final class pkg.Palette extends java.lang.Object", "<DEF_CLASS_START>{ ", "",
                 "    //    Static fields",
                 "    public static final pkg.Color DEFAULT = RED;   // type: pkg.Color, class: pkg.Color;"})
            + "<DEF_CLASS_END>}\r";
}

void tst_Listing::wholeListings()
{
    QFETCH(QByteArray, className);
    QFETCH(QByteArray, expected);
    const Loaded l(readAll(kListingDex));
    QVERIFY2(l.ok(), qPrintable(l.error()));
    ListingStats stats;
    QCOMPARE(listingOf(l, className.constData(), &stats), expected);
    // Equal text is not enough: the writer must also have counted no damage while producing it.
    QCOMPARE(stats.damaged, 0u);
}

void tst_Listing::registerNames_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QStringList>("names");  // registers 0.. in order

    // Arguments occupy the last registers of a method's frame. Here the long takes registers 2 and
    // 3, both named p1, and the int takes 4 as p2; numbering follows parameters, not registers.
    // The final v5 lies past the frame and shows that such a register falls back to its plain
    // name.
    QTest::newRow("static, wide first, no debug info")
        << QByteArray("com.example.RegsStatic") << QByteArray("<DEF_METHOD>    public static void m(long p1, int p2)")
        << QStringList{"v0", "v1", "p1", "p1", "p2", "v5"};
    // The receiver comes before the parameters, so register 2 is "this", 3 is a, and the long b
    // covers 4 and 5. Names from the debug information replace p1 and p2 in the method head as
    // well as in the registers.
    QTest::newRow("instance with debug names")
        << QByteArray("com.example.RegsInstance") << QByteArray("<DEF_METHOD>    public void m(int a, long b)")
        << QStringList{"v0", "v1", "this", "a", "b", "b", "v6"};
    QTest::newRow("instance without parameters")
        << QByteArray("com.example.RegsNoParams") << QByteArray("<DEF_METHOD>    public void m()")
        << QStringList{"v0", "v1", "this", "v3"};
}

void tst_Listing::registerNames()
{
    QFETCH(QByteArray, className);
    QFETCH(QByteArray, head);
    QFETCH(QStringList, names);
    const Loaded l(readAll(kListingDex));
    ListingWriter writer(l.view(), l.model());
    std::string out;
    writer.WriteClass(uint32_t(classIndexOf(l.model(), className.constData())), out);
    // The head must be followed at once by the opening brace line, so extra text after the
    // parameter list would fail here.
    QVERIFY2(QByteArray::fromStdString(out).contains(head + "\r\n    {\r\n"), out.c_str());
    // The names are read from the writer after WriteClass has returned, so they are whatever state
    // the class just written left behind. Another WriteClass call before this loop could change
    // them.
    for (int r = 0; r < names.size(); ++r)
        QCOMPARE(QString::fromStdString(writer.registers()[size_t(r)].name), names[r]);
    // The name table reaches at least to register 255, and entries beyond the method's frame still
    // carry their default names.
    QCOMPARE(QString::fromStdString(writer.registers()[255].name), QStringLiteral("v255"));
}

void tst_Listing::encodedValues_data()
{
    QTest::addColumn<QByteArray>("bytes");  // type byte, then payload
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("consumed");

    // The low five bits of the type byte give the kind of value and the high three bits an
    // argument, for numbers the payload length minus one. 0x22 is thus kind 2, a short, with 1 + 1
    // = 2 payload bytes; with the type byte, 3 are consumed.
    QTest::newRow("byte -1") << QByteArray::fromHex("00ff") << QByteArray("-1") << 2;
    QTest::newRow("short -2") << QByteArray::fromHex("22feff") << QByteArray("-2") << 3;
    // The same payload byte 0xff reads differently by kind: an int is sign-extended to -1, while a
    // char is unsigned and gives 255 in the next row.
    QTest::newRow("int one byte 0xff") << QByteArray::fromHex("04ff") << QByteArray("-1") << 2;
    QTest::newRow("char one byte 0xff") << QByteArray::fromHex("03ff") << QByteArray("255") << 2;
    // Payloads are little-endian: 0x44 announces three bytes, and 00 00 01 is 0x010000, or 65536.
    QTest::newRow("int 65536") << QByteArray::fromHex("44000001") << QByteArray("65536") << 4;
    QTest::newRow("long 2^32") << QByteArray::fromHex("e60000000001000000") << QByteArray("4294967296") << 9;
    QTest::newRow("long -1 one byte") << QByteArray::fromHex("06ff") << QByteArray("-1") << 2;
    // Short floating-point payloads are filled with zeros at the low end, unlike integers, which
    // are extended at the high end. The bytes 80 3f therefore become 0x3f800000, which is 1.0;
    // filled the other way they would be a tiny number.
    QTest::newRow("float 1.0") << QByteArray::fromHex("30803f") << QByteArray("1") << 3;
    QTest::newRow("float 1.5") << QByteArray::fromHex("30c03f") << QByteArray("1.5") << 3;
    QTest::newRow("float 0.1") << QByteArray::fromHex("70cdcccc3d") << QByteArray("0.1") << 5;
    QTest::newRow("float 1e10") << QByteArray::fromHex("70f9021550") << QByteArray("1e+10") << 5;
    QTest::newRow("double 1.0") << QByteArray::fromHex("31f03f") << QByteArray("1") << 3;
    // As dexdump prints them: a tie rounds to even, -0 and a NaN's sign show.
    QTest::newRow("float tie 382528.5") << QByteArray::fromHex("7010c8ba48") << QByteArray("382528") << 5;
    QTest::newRow("float -0") << QByteArray::fromHex("1080") << QByteArray("-0") << 2;
    QTest::newRow("double tie 12241.25") << QByteArray::fromHex("71a0e8c740") << QByteArray("12241.2") << 5;
    QTest::newRow("double -NaN") << QByteArray::fromHex("31f8ff") << QByteArray("-nan") << 3;
    // These three have no payload. A boolean sits in the argument bits of the type byte: 0x1f has
    // argument 0 and is false, 0x3f has argument 1 and is true.
    QTest::newRow("null") << QByteArray::fromHex("1e") << QByteArray("NULL") << 1;
    QTest::newRow("false") << QByteArray::fromHex("1f") << QByteArray("false") << 1;
    QTest::newRow("true") << QByteArray::fromHex("3f") << QByteArray("true") << 1;
    // Indices into faithful.dex: field 0 is f.Forged's TEXT, proto 0 "long(int)".
    QTest::newRow("field") << QByteArray::fromHex("1900") << QByteArray("f.Forged: TEXT") << 2;
    QTest::newRow("method type")
        << QByteArray::fromHex("1500") << QByteArray("method_type(\"long(int)\")") << 2;
    QTest::newRow("method handle") << QByteArray::fromHex("360001") << QByteArray("method_handle(256)") << 3;
    // The index bytes 01 ff make 0xff01, or 65281, past the end of the fixture's prototypes. The
    // value itself is still well formed, so the note goes inside the quotes, all three bytes are
    // consumed and writing can go on after it.
    QTest::newRow("method type naming nothing")
        << QByteArray::fromHex("3501ff") << QByteArray("method_type(\"/* bad data: proto index at 0x0 */\")") << 3;
    // Kinds that have no meaning in the format. Their length cannot be known, so the writer has to
    // report failure; the consumed count given here is not compared.
    for (const char* code : {"01", "05", "07", "0f", "12", "14"}) {
        QTest::newRow(qPrintable(QStringLiteral("code 0x%1").arg(code)))
            << QByteArray::fromHex(code)
            << QByteArray("/* bad data: encoded_value of unknown type 0x") + code + " at 0x0 */" << 1;
    }
    QTest::newRow("empty array") << QByteArray::fromHex("1c00") << QByteArray("") << 2;
    // An array of one is written as its bare element, without braces or line breaks. The bytes are
    // the array's type, the count 1, then a byte value 5 with its own type byte.
    QTest::newRow("array of one") << QByteArray::fromHex("1c010005") << QByteArray("5") << 4;
    QTest::newRow("array of two")
        << QByteArray::fromHex("1c0200050006") << QByteArray(" {\r\n       5,\r\n       6;\r\n    }") << 6;
    // 0x64 announces an int of 3 + 1 = 4 bytes but one follows. The value is refused whole, at the
    // offset of its type byte, instead of being read from fewer bytes.
    QTest::newRow("truncated int") << QByteArray::fromHex("6401") << QByteArray("/* bad data: encoded_value at 0x0 */")
                                   << 2;
    // The count promises five elements, but the first one's type byte at offset 2 is the last byte
    // there is. The text written before the failure stays, so the opening brace is part of what is
    // expected.
    QTest::newRow("truncated array")
        << QByteArray::fromHex("1c0500") << QByteArray(" {\r\n       /* bad data: encoded_value at 0x2 */") << 3;
}

void tst_Listing::encodedValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QFETCH(int, consumed);
    const Loaded names(readAll(kFaithfulDex));
    QVERIFY(names.ok());
    const ByteView file = viewOf(bytes);
    // The writer sees the bytes of the row but takes names from the model of another file. Offsets
    // in its messages therefore count from the start of the row, while field and prototype indices
    // resolve in faithful.dex.
    ListingWriter writer(file, names.model());
    ByteReader at(file.data, file.size);
    // The type byte has to be read before the call: WriteEncodedValue receives it separately and
    // expects the reader to stand on the payload.
    const uint8_t typeByte = at.u1();
    std::string out = "x = ";  // an open line, as in a listing
    const bool ok = writer.WriteEncodedValue(at, typeByte, out);
    QCOMPARE(QByteArray::fromStdString(out), "x = " + text);
    // Success follows from the expected text. A note about the value itself means failure, while
    // one about a name it refers to, as in the row with the unknown prototype, does not.
    QCOMPARE(ok, !text.contains("bad data: encoded_value"));
    // After a failure the reader's position is not checked. After success it must stand just past
    // the value, or the next element of an annotation or array would be read from the wrong place.
    if (ok)
        QCOMPARE(int(at.offset()), consumed);
}

// f.Forged's strings hold line feeds followed by every marker; f.Plain is the
// same class with blanks for those line feeds. Both read as the same rows.
void tst_Listing::stringsCannotForgeStructure()
{
    const Loaded l(readAll(kFaithfulDex));
    QVERIFY(l.ok());
    const QByteArray forged = listingOf(l, "f.Forged");
    const QByteArray plain = listingOf(l, "f.Plain");
    // Line feeds inside a string must come out as a backslash and an n. This check also makes sure
    // that the fixture really holds the forged markers, since the comparisons below would pass
    // without them.
    QVERIFY(forged.contains("\"x\\n<DEF_METHOD>    public static void injected()\\n<DEF_EXTRA_COMMENT>forged"));
    const std::vector<ListingRow> forgedRows = ParseListing(forged);
    const std::vector<ListingRow> plainRows = ParseListing(plain);
    // A failed comparison leaves the test, so the loop below can index both lists by the same row.
    QCOMPARE(forgedRows.size(), plainRows.size());
    QCOMPARE(forged.count('\n'), plain.count('\n'));
    for (size_t r = 0; r < forgedRows.size(); ++r) {
        QCOMPARE(int(forgedRows[r].kind), int(plainRows[r].kind));
        // The class name is the one difference allowed in headings, so Plain is turned into Forged
        // before they are compared.
        QCOMPARE(forgedRows[r].heading, QString(plainRows[r].heading).replace("Plain", "Forged"));
        QCOMPARE(forgedRows[r].extraComment, plainRows[r].extraComment);
    }
}

void tst_Listing::oneNamePerRegisterAndParameter_data()
{
    QTest::addColumn<QByteArray>("statements");  // consecutive statements of f.Registers
    // p1 lives in v0; after the static call v0 holds the result, and says so.
    QTest::newRow("a static call's result keeps its name")
        << QByteArray(">        v0 = f.Registers->once(v0);\r\n<DEF_EXTRA_COMMENT>return-object<_DEF_EXTRA_COMMENT>"
                      "        return(v0);\r\n");
    // A double fills two registers, yet the call must show a single p1. Listing registers instead
    // of parameters would give p1 twice.
    QTest::newRow("a double is one argument") << QByteArray(">        v0 = java.lang.Double->valueOf(p1);\r\n");
    QTest::newRow("a long after the receiver") << QByteArray(">        v0->mix(p2, v0);\r\n");
    // Two wide arguments span four registers in the range form of the call, and just two names may
    // appear.
    QTest::newRow("a range of wide arguments") << QByteArray(">        f.Registers->pair(p1, p2);\r\n");
}

void tst_Listing::oneNamePerRegisterAndParameter()
{
    QFETCH(QByteArray, statements);
    const Loaded l(readAll(kFaithfulDex));
    QVERIFY(l.ok());
    const QByteArray listing = listingOf(l, "f.Registers");
    QVERIFY2(listing.contains(statements), listing.constData());
}

void tst_Listing::nestingHasALimit()
{
    // Arrays of one array, 100 deep: the writer stops at its limit instead of recursing on.
    QByteArray bytes;
    // Each pair of bytes is an array with one element, and the next pair is that element. The
    // closing 0x1e is a null, so the data is complete and the depth is the sole reason to refuse
    // it.
    for (int i = 0; i < 100; ++i)
        bytes += QByteArray::fromHex("1c01");
    bytes += QByteArray::fromHex("1e");
    DexModel model;
    const ByteView file = viewOf(bytes);
    // An empty model is enough here, because arrays and nulls name nothing in the file's tables.
    ListingWriter writer(file, model);
    ByteReader at(file.data, file.size);
    std::string out = "x = ";
    // The type byte is read while the arguments are evaluated, so the writer already finds the
    // reader past it.
    QVERIFY(!writer.WriteEncodedValue(at, at.u1(), out));
    QVERIFY(QByteArray::fromStdString(out).contains("bad data: encoded_value nested too deeply at 0x"));
    // The failure passes up through all the levels that were entered, but it must be counted once
    // and not again at each level.
    QCOMPARE(writer.stats().damaged, 1u);

    // 20 deep is read whole.
    bytes = QByteArray();
    for (int i = 0; i < 20; ++i)
        bytes += QByteArray::fromHex("1c01");
    bytes += QByteArray::fromHex("1e");
    const ByteView shallow = viewOf(bytes);
    ListingWriter second(shallow, model);
    ByteReader at2(shallow.data, shallow.size);
    out = "x = ";
    QVERIFY(second.WriteEncodedValue(at2, at2.u1(), out));
    // Twenty arrays of one element leave no trace in the text, as each is written as its element
    // alone.
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("x = NULL"));
}

void tst_Listing::membersAreMarkedDefined()
{
    const Loaded l(readAll(kListingDex));
    const DexModel& m = l.model();
    // A single writer goes through all classes because its marks of defined members add up from
    // call to call. The text it appends is not looked at.
    ListingWriter writer(l.view(), m);
    std::string out;
    for (uint32_t k = 0; k < m.classes.size(); ++k)
        writer.WriteClass(k, out);
    const auto fieldDefined = [&](const char* name) {
        // Searches by the field's bare name, whatever its class, and answers for the first match.
        // A name that is missing ends the program, so a mistyped one cannot pass as "not defined".
        for (size_t f = 0; f < m.fields.size(); ++f)
            if (m.strings[m.fields[f].name_idx].data == name)
                return bool(writer.definitions().fields[f]);
        qFatal("no field %s", name);
    };
    QVERIFY(fieldDefined("MAX"));
    QVERIFY(fieldDefined("count"));
    // Only referenced through an annotation: not defined in this file.
    QVERIFY(!fieldDefined("RED"));
    for (bool defined : writer.definitions().methods)
        QVERIFY(defined);
}

// The model does not change while listings are written: every class written
// again, and then all of them in reverse order, reads the same.
void tst_Listing::writingAgainGivesTheSameText_data()
{
    // Called directly to reuse its column and its rows. It has to come first, since a row can be
    // added only after the column exists.
    agreesWithDexdump_data();
    QTest::newRow("listing.dex") << QStringLiteral(CORVANE_FIXTURES "/listing/listing.dex");
}

void tst_Listing::writingAgainGivesTheSameText()
{
    QFETCH(QString, name);
    // Fixture names have no slash and go through realFixture; a row that holds a path is opened as
    // it stands.
    const Loaded l(readAll(name.contains('/') ? name : realFixture(name)));
    QVERIFY(l.ok());
    const uint32_t count = uint32_t(l.model().classes.size());
    // One writer serves all the passes, so anything it remembers from earlier classes would show
    // as a difference. With three classes the order is 0 1 2, again 0 1 2, then 2 1 0.
    ListingWriter writer(l.view(), l.model());
    std::vector<std::string> first(count);
    for (uint32_t k = 0; k < count; ++k)
        writer.WriteClass(k, first[k]);
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t k = pass == 0 ? i : count - 1 - i;
            std::string again;
            writer.WriteClass(k, again);
            QVERIFY2(again == first[k], l.model().types[l.model().classes[k].class_idx].name.c_str());
        }
    }
    QCOMPARE(writer.stats().damaged, 0u);
}

void tst_Listing::agreesWithDexdump_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : realFixtureNames())
        QTest::newRow(qPrintable(name)) << name;
}

namespace {

QString descriptorName(const QString& descriptor)
{
    return QString::fromStdString(DescriptorToName(descriptor.toStdString()));
}

} // namespace

// Class lines (flags, superclass, interfaces), one head per method and the
// name and type of every field, against dexdump's own reading.
void tst_Listing::agreesWithDexdump()
{
    QFETCH(QString, name);
    QProcess dexdump;
    dexdump.start(QStringLiteral("dexdump"), {QStringLiteral("-f"), realFixture(name)});
    QVERIFY(dexdump.waitForFinished(60000));
    const QString dump = QString::fromUtf8(dexdump.readAllStandardOutput());

    const Loaded l(readAll(realFixture(name)));
    QVERIFY(l.ok());
    const DexModel& m = l.model();
    ListingWriter writer(l.view(), m);

    // The text before the first class heading becomes block 0, so there is one block more than
    // there are classes, and class k is found in block k + 1.
    const QStringList classBlocks = dump.split(QRegularExpression(QStringLiteral("\\nClass #\\d+\\s+-\\n")));
    QCOMPARE(classBlocks.size() - 1, int(m.classes.size()));
    const QHash<QString, QString> flagWords{{"PUBLIC", "public"},       {"FINAL", "final"},
                                            {"INTERFACE", "interface"}, {"ABSTRACT", "abstract"},
                                            {"SYNTHETIC", "synthetic"}, {"ANNOTATION", "annotation"},
                                            {"ENUM", "enumerated"}};
    // Fields and methods have the same three-line form in the dump, so one pattern serves both;
    // which they are depends on the section it is applied to. It captures the name first and the
    // type second.
    const QRegularExpression fieldOrMethod(
        QStringLiteral("^    #\\d+\\s+: \\(in [^)]*\\)\\n      name\\s+: '([^']*)'\\n      type\\s+: '([^']*)'"),
        QRegularExpression::MultilineOption);

    for (uint32_t k = 0; k < m.classes.size(); ++k) {
        const QString block = classBlocks[int(k) + 1];
        std::string out;
        writer.WriteClass(k, out);
        const QString listing = QString::fromStdString(out);
        const QStringList lines = listing.split(QStringLiteral("\r\n"));

        // Class line.
        const auto value = [&](const char* key) {
            // Takes the rest of the line after a key indented by exactly two spaces. A missing key
            // gives an empty string instead of an error, which the superclass check below relies
            // on.
            return QRegularExpression(QStringLiteral("^  %1\\s*: (.*)$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption)
                .match(block)
                .captured(1);
        };
        QString expected = QStringLiteral("<DEF_CLASS>");
        const QString flags = QRegularExpression(QStringLiteral("\\((.*)\\)")).match(value("Access flags")).captured(1);
        // The order of this list fixes the order of the words in the listing, for example "public
        // interface abstract".
        for (const char* word : {"PUBLIC", "FINAL", "INTERFACE", "ABSTRACT", "SYNTHETIC", "ANNOTATION", "ENUM"}) {
            if (flags.split(' ').contains(QLatin1String(word)))
                expected += flagWords.value(QLatin1String(word)) + ' ';
        }
        // The dump puts descriptors in single quotes: mid(1) drops the first and chopped(1) the
        // last before the name is converted.
        expected += "class " + descriptorName(value("Class descriptor").mid(1).chopped(1));
        const QString super = value("Superclass");
        if (!super.isEmpty() && super != "-" && super != "(none)")
            expected += " extends " + descriptorName(super.mid(1).chopped(1));
        const QString interfacesPart = block.section(QStringLiteral("  Interfaces        -\n"), 1).section(
            QStringLiteral("  Static fields"), 0, 0);
        QStringList interfaces;
        for (auto it = QRegularExpression(QStringLiteral("'([^']+)'")).globalMatch(interfacesPart); it.hasNext();)
            interfaces << descriptorName(it.next().captured(1));
        if (!interfaces.isEmpty())
            expected += " implements " + interfaces.join(", ");
        // The class line is the third, after the source comment and a blank line. value() gives an
        // empty string for a listing that is too short, so the comparison fails instead of reading
        // past the end.
        QCOMPARE(lines.value(2), expected);

        // Field lines and method heads, section by section.
        const auto sectionOf = [&](const char* title, const char* next) {
            // Gives the text between a section's title and the next section's title.
            return block.section(QLatin1String(title), 1).section(QLatin1String(next), 0, 0);
        };
        const QString staticPart = sectionOf("  Static fields     -\n", "  Instance fields");
        const QString instancePart = sectionOf("  Instance fields   -\n", "  Direct methods");
        const QString methodsPart = block.section(QStringLiteral("  Direct methods    -\n"), 1);
        QStringList fieldLines;
        for (const QString& line : lines) {
            // Fields are recognised by their indent of exactly four spaces and a closing
            // semicolon. The second branch admits those with a trailing comment, such as an enum
            // value. Annotation elements start with six spaces and method heads with a marker, so
            // neither is taken for a field.
            if (line.startsWith("    ") && line.endsWith(';') && !line.startsWith("     ")
                && !line.contains("//"))
                fieldLines << line;
            else if (line.startsWith("    ") && line.contains(" = ") && !line.startsWith("      ")
                     && !line.startsWith("    //"))
                fieldLines << line;
        }
        QStringList expectedFields;
        for (const QString& part : {staticPart, instancePart}) {
            for (auto it = fieldOrMethod.globalMatch(part); it.hasNext();) {
                const auto match = it.next();
                expectedFields << descriptorName(match.captured(2)) + ' ' + match.captured(1);
            }
        }
        QCOMPARE(fieldLines.size(), expectedFields.size());
        // The type and name, such as "int MAX", need only occur in the line, as flags stand before
        // them and a value may follow. Order matters: static fields come before instance fields on
        // both sides.
        for (int f = 0; f < fieldLines.size(); ++f)
            QVERIFY2(fieldLines[f].contains(expectedFields[f]), qPrintable(fieldLines[f] + " / " + expectedFields[f]));

        int methods = 0;
        // The methods part runs to the end of the block, so direct and virtual methods are counted
        // together.
        for (auto it = fieldOrMethod.globalMatch(methodsPart); it.hasNext(); it.next())
            ++methods;
        QCOMPARE(int(listing.count(QStringLiteral("<DEF_METHOD>"))), methods);
        QVERIFY(listing.endsWith(QStringLiteral("<DEF_CLASS_END>}\r")));
    }
    QCOMPARE(writer.stats().damaged, 0u);
}

void tst_Listing::damage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("damagedClass");
    QTest::addColumn<QByteArray>("marker");

    const QByteArray good = readAll(kListingDex);
    const Loaded l(good);
    const DexModel& m = l.model();
    const quint32 classDefs = m.header.class_defs_off;
    const int marked = classIndexOf(m, "com.example.Marked");
    const int foo = classIndexOf(m, "com.example.Foo");
    const int empty = classIndexOf(m, "p.Empty");

    QByteArray badAnnotations = good;
    // A class definition takes 32 bytes, with the interfaces offset at byte 12, annotations at 20,
    // class data at 24 and static values at 28. Patching one of these in the entry of one class
    // damages nothing that the others use.
    putU32(badAnnotations, classDefs + 32 * marked + 20, 0xFFFFFF00u);
    QTest::newRow("annotations_off") << badAnnotations << QByteArray("com.example.Marked")
                                     << QByteArray("    // bad data: annotations_directory_item at 0xffffff00\r\n");

    QByteArray badSet = good;
    // Here the directory itself is intact, and its first field, the offset of the class's own
    // annotations, is what points astray. The damage is found one step later than in the row
    // above.
    const quint32 directory = m.classes[marked].annotations_off;
    putU32(badSet, directory, 0x7FFFFFF0u);
    QTest::newRow("annotation set") << badSet << QByteArray("com.example.Marked")
                                    << QByteArray("    // bad data: annotation_set_item at 0x7ffffff0\r\n");

    QByteArray badData = good;
    // This offset is still inside the file, at its last byte. Class data begins with four counts
    // of at least one byte each, so the reader runs out while reading and not at the first bounds
    // check.
    putU32(badData, classDefs + 32 * foo + 24, quint32(good.size() - 1));
    QTest::newRow("class_data_off") << badData << QByteArray("com.example.Foo")
                                    << QByteArray("    // bad data: class_data_item at 0x")
                                           + QByteArray::number(good.size() - 1, 16) + "\r\n";

    QByteArray badValues = good;
    putU32(badValues, classDefs + 32 * foo + 28, 0xFFFFFFF0u);
    // The field's declaration survives, and the note takes the place of its value.
    QTest::newRow("static values")
        << badValues << QByteArray("com.example.Foo")
        << QByteArray("    public static final int MAX/* bad data: encoded_array_item at 0xfffffff0 */;\r\n");

    QByteArray badInterfaces = good;
    putU32(badInterfaces, classDefs + 32 * empty + 12, 0xFFFFFFF0u);
    QTest::newRow("interfaces") << badInterfaces << QByteArray("p.Empty")
                                << QByteArray(" implements /* bad data: type_list at 0xfffffff0 */\r\n");
}

void tst_Listing::damage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, damagedClass);
    QFETCH(QByteArray, marker);
    const Loaded l(bytes);
    // The file must still load: the damage is meant to show up when a class is written, not when
    // the file is opened.
    QVERIFY2(l.ok(), qPrintable(l.error()));
    const Loaded clean(readAll(kListingDex));
    const DexModel& m = l.model();
    for (uint32_t k = 0; k < m.classes.size(); ++k) {
        const std::string& name = m.types[m.classes[k].class_idx].name;
        const QByteArray listing = listingOf(l, name.c_str());
        const QByteArray expected = listingOf(clean, name.c_str());
        if (name == damagedClass.toStdString()) {
            QVERIFY2(listing.contains(marker), listing.constData());
            // A damaged class must still be closed properly, so that its listing keeps the
            // structure readers depend on.
            QVERIFY(listing.endsWith("<DEF_CLASS_END>}\r"));
        } else {
            QCOMPARE(listing, expected);  // the other classes are unaffected
        }
    }
}

// Classes are written side by side; every file and every defined member must
// come out as one writer going through the classes in order makes them.
void tst_Listing::filesMatchOneWriterInClassOrder()
{
    const Loaded l(readAll(realFixture("settings-classes9.dex")));
    QTemporaryDir dir;
    ListingFolder folder;
    QVERIFY(folder.UseFolder(dir.path().toStdString()).ok());
    const Names names(l.model());
    // Paths come back indexed by class, and that lets the loop below match each file to the class
    // it was written from.
    const ClassListingsResult written = WriteClassListings(l.view(), names, folder);
    QCOMPARE(written.unwritten, 0u);
    QCOMPARE(written.paths.size(), l.model().classes.size());

    ListingWriter writer(l.view(), l.model());
    for (uint32_t k = 0; k < l.model().classes.size(); ++k) {
        std::string out;
        writer.WriteClass(k, out);
        QCOMPARE(readAll(QString::fromStdString(written.paths[k])), QByteArray::fromStdString(out));
    }
    // Totals and marks must also agree, so work split between writers may neither lose nor count
    // twice what each of them found.
    QCOMPARE(written.stats.methods, writer.stats().methods);
    QCOMPARE(written.stats.instructions, writer.stats().instructions);
    QVERIFY(written.defined.fields == writer.definitions().fields);
    QVERIFY(written.defined.methods == writer.definitions().methods);
}

// The folder beside a file is locked by the program that writes in it: a lock
// file left behind by a program that ended is taken over; one that another
// program holds (here the flock tool, which takes the same system lock) sends
// the listings to "ulk-2".
void tst_Listing::listingFolderLocks()
{
    QTemporaryDir dir;
    const std::string dex = dir.filePath("a.dex").toStdString();
    const QString lock = dir.filePath(QStringLiteral("ulk/") + ListingFolder::kLockName);
    QVERIFY(QDir(dir.path()).mkdir("ulk"));
    // Writing the file takes no system lock on it. Its presence and contents alone must not keep
    // the folder from being used.
    writeAll(lock, "4194304\ncorvane\nelsewhere\n");
    {
        ListingFolder folder;
        const Expected<std::string> placed = folder.PrepareBeside(dex);
        QVERIFY(placed.ok());
        QCOMPARE(*placed, std::string());  // "ulk" itself, said by no name
        QVERIFY(readAll(lock).contains(QByteArray::number(QCoreApplication::applicationPid())));
    }
    // Leaving the block destroyed the folder object, which removes the lock file with it.
    QVERIFY(!QFileInfo::exists(lock));

    QProcess holder;
    // The word "held" is printed by the command that flock starts after it has the lock. Waiting
    // for that output ensures the lock is taken before PrepareBeside tries; the sleep then keeps
    // it held.
    holder.start("flock", {lock, "-c", "echo held; exec sleep 30"});
    QVERIFY(holder.waitForReadyRead(10000));
    ListingFolder folder;
    const Expected<std::string> placed = folder.PrepareBeside(dex);
    // The holder is stopped after the attempt but before the checks, because a failed check
    // returns from the function at once.
    holder.kill();
    holder.waitForFinished();
    QVERIFY(placed.ok());
    QCOMPARE(QString::fromStdString(*placed), dir.filePath("ulk-2"));
}

// tst_Listing uses Q_OBJECT in a source file, so the generated moc code has to be included after
// the class for the program to link.
QTEST_MAIN(tst_Listing)
#include "tst_listing.moc"
