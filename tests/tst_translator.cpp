/*
 * Checks the text that DEX bytecode is turned into, at three scales: single hand-assembled
 * methods, whole classes of small fixtures, and real DEX files held against dexdump. For the
 * hand-assembled methods, Harness appends a code_item to a copy of translator.dex and runs
 * MethodTranslator on it, with names taken from the file's own model. The other two go through
 * LoadedBytes and ListingWriter, whose damage and opcode counters are checked along with the text.
 * Expected texts depend on exact spacing, CRLF line ends and the marker text around each mnemonic,
 * so a change of layout has to be made here too.
 */
#include "DexSupport.h"
#include "TestSupport.h"

#include "dex/DexLoader.h"
#include "listing/ListingWriter.h"
#include "bytecode/OpcodeTable.h"
#include "translator/MethodTranslator.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

const QString kTranslatorDir = QStringLiteral(CORVANE_FIXTURES "/translator");

// Builds the marked mnemonic that stands at the start of an instruction's first line. Labels, case
// lines and closing braces carry none, so expected texts leave it out there.
QByteArray c(const char* mnemonic)
{
    return QByteArray("<DEF_EXTRA_COMMENT>") + mnemonic + "<_DEF_EXTRA_COMMENT>";
}

// Ends every line with CRLF, the last one included. codeUnits() relies on that ending to tell a
// whole expected body from a mere fragment.
QByteArray lines(std::initializer_list<QByteArray> list)
{
    QByteArray out;
    for (const QByteArray& l : list)
        out += l + "\r\n";
    return out;
}

// Translates hand-made code units against the model of translator.dex: the
// code_item goes after the end of that file, so the method can refer to its
// strings, types, fields and methods.
struct Harness {
    explicit Harness(QByteArray file = readAll(kTranslatorDir + "/translator.dex")) : base(std::move(file)) {}

    // Must stay declared before loaded: members are initialised in declaration order, and loaded
    // is built from these bytes.
    QByteArray base;
    LoadedBytes loaded{base};

    // Returns the text of one method built from the given units. The bytes in after follow the
    // units directly, with no padding added, so a caller that passes try_items there must give an
    // even number of units to keep them on a 4-byte boundary. The file is copied on each call, so
    // one Harness can serve many calls.
    QByteArray translate(const QVector<quint16>& units, quint16 registers = 8, const QByteArray& after = {},
                         quint16 tries = 0, quint32 debugInfo = 0, uint32_t classIndex = 0,
                         TranslationResult* result = nullptr)
    {
        QByteArray file = base;
        // A code_item starts on a 4-byte boundary in a DEX file.
        while (file.size() % 4)
            file.append('\0');
        const quint32 codeOff = quint32(file.size());
        // The fixed head of a code_item is 16 bytes: registers at 0, ins at 2, outs at 4, tries at
        // 6, debug info at 8 and the unit count at 12. The ins and outs sizes stay zero.
        QByteArray code(16, '\0');
        putU16(code, 0, registers);
        putU16(code, 6, tries);
        putU32(code, 8, debugInfo);
        putU32(code, 12, quint32(units.size()));
        for (quint16 u : units) {
            code.append(2, '\0');
            putU16(code, code.size() - 2, u);
        }
        file += code + after;
        const ByteView bytes = viewOf(file);
        WorkBudget budget(WorkBudget::ForFile(bytes.size));
        // The names come from the file without the added code, while the translator reads the
        // longer copy. Indexes in the units therefore mean the same as in translator.dex.
        const Names names(loaded.model());
        MethodTranslator translator(bytes, names, &budget);
        RegisterTable regs;
        // Names stop at v255, the end of the table; the row for move/16 covers a register beyond
        // it.
        for (int r = 0; r < 256; ++r)
            regs[size_t(r)].name = "v" + std::to_string(r);
        // The head is handed over already parsed, so these values have to agree with the bytes
        // written above.
        CodeItemHead head;
        head.offset = codeOff;
        head.registers_size = registers;
        head.tries_size = tries;
        head.debug_info_off = debugInfo;
        head.insns_size = quint32(units.size());
        std::string out;
        const TranslationResult r = translator.TranslateMethodBody(regs, head, classIndex, NO_INDEX, out);
        if (result)
            *result = r;
        return QByteArray::fromStdString(out);
    }
};

} // namespace

class tst_Translator : public QObject {
    Q_OBJECT

private slots:
    void goldenListings_data();
    void goldenListings();
    void codeUnits_data();
    void codeUnits();
    void superWithoutSuperclass();
    void brokenTryItems();
    void agreesWithDexdump_data();
    void agreesWithDexdump();
};

void tst_Translator::goldenListings_data()
{
    QTest::addColumn<QString>("className");
    QTest::newRow("every family") << "t.Ops";
    QTest::newRow("DEX 038 opcodes") << "t.Modern";
}

// Whole listings of the smali fixtures, byte for byte; a mismatch leaves the
// actual text beside the expected one.
void tst_Translator::goldenListings()
{
    QFETCH(QString, className);
    Harness h;
    QVERIFY(h.loaded.ok());
    const DexModel& m = h.loaded.model();
    ListingWriter writer(h.loaded.view(), m);
    std::string out;
    // Text is appended to out, and a class name that matches nothing leaves it empty.
    for (uint32_t k = 0; k < m.classes.size(); ++k) {
        if (m.types[m.classes[k].class_idx].name == className.toStdString())
            writer.WriteClass(k, out);
    }
    const QByteArray actual = QByteArray::fromStdString(out);
    const QString expectedPath = kTranslatorDir + "/" + className + ".expected";
    const QByteArray expected = readAll(expectedPath);
    // Has to come before the comparison, since a failing QCOMPARE leaves the function at once. The
    // text goes to the system's temporary directory.
    if (actual != expected)
        writeAll(QDir::temp().filePath(className + ".actual"), actual);
    QCOMPARE(actual, expected);
    QCOMPARE(writer.stats().damaged, 0u);
}

// Each row gives code units, the expected text and the number of damaged places. Labels are byte
// offsets in hex, twice the unit address: in the first row if-eqz at unit 1 jumps by 3 to unit 4,
// hence _8. Switch targets count from the switch and not from its payload, so in the shared
// payload the target 12 gives unit 12 (_18) for the switch at 0 and unit 15 (_1e) for the one at
// 3.
void tst_Translator::codeUnits_data()
{
    QTest::addColumn<QVector<quint16>>("units");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("damaged");

    // The worked example: const/4, if-eqz, const/4, return.
    QTest::newRow("example") << QVector<quint16>{0x1012, 0x0038, 0x0003, 0x2012, 0x000F}
                             << lines({c("const/4") + "        v0 = 0x1;", c("if-eqz") + "        if (v0 == 0)",
                                       "            goto _8;", c("const/4") + "        v0 = 0x2;", "    _8:",
                                       c("return") + "        return (v0);"})
                             << 0;
    QTest::newRow("goto -1 at address 5")
        << QVector<quint16>{0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFF28}
        << lines({c("nop") + "        nop;", c("nop") + "        nop;", c("nop") + "        nop;",
                  c("nop") + "        nop;", "    _8:", c("nop") + "        nop;", c("goto") + "        goto _8;"})
        << 0;
    // 0x0F jumps 15 units ahead, to byte 30 or 0x1e. A target outside the code is still named,
    // gets no label line and doesn't count as damage.
    QTest::newRow("target outside the method")
        << QVector<quint16>{0x0F28} << lines({c("goto") + "        goto _1e;"}) << 0;
    // Unit -1 is byte -2, printed as an unsigned 64-bit number.
    QTest::newRow("negative target")
        << QVector<quint16>{0xFF28} << lines({c("goto") + "        goto _fffffffffffffffe;"}) << 0;
    QTest::newRow("register above 255")
        << QVector<quint16>{0x0003, 0x012C, 0x0002} << lines({c("move/16") + "        v300 = v2;"}) << 0;
    // Opcode 0x14 takes three units and only two are left.
    QTest::newRow("truncated last instruction")
        << QVector<quint16>{0x000E, 0x0014, 0x0001}
        << lines({c("return-void") + "        return;", "        // bad data: instruction runs past the end of the code at 0x"})
        << 1;
    // A packed-switch payload of 5 entries takes 4 + 5 * 2 = 14 units, but only two remain.
    QTest::newRow("payload past the end")
        << QVector<quint16>{0x000E, 0x0100, 0x0005}
        << lines({c("return-void") + "        return;", "        // bad data: payload runs past the end of the code at 0x"})
        << 1;
    // The switch points at unit 3, which holds return-void instead of a payload. The braces still
    // close and that unit is decoded as code.
    QTest::newRow("switch without payload")
        << QVector<quint16>{0x002B, 0x0003, 0x0000, 0x000E}
        << lines({c("packed-switch") + "        switch (v0) {", "        // bad data: packed-switch payload at 0x",
                  "        }", c("return-void") + "        return;"})
        << 1;
    // Two switches share one payload in the middle of the code; the return after it is decoded.
    QTest::newRow("shared payload in the middle")
        << QVector<quint16>{0x002B, 0x0006, 0x0000, 0x012B, 0x0003, 0x0000, 0x0100, 0x0001, 0x0005, 0x0000,
                            0x000C, 0x0000, 0x000E}
        << lines({c("packed-switch") + "        switch (v0) {", "            case 0x5: goto _18;", "        }",
                  c("packed-switch") + "        switch (v1) {", "            case 0x5: goto _1e;", "        }",
                  "    _18:", c("return-void") + "        return;"})
        << 0;
    // The payload fits in the code, 4 units of head and 2 of data, so it is the element width of 3
    // that is rejected.
    QTest::newRow("fill-array-data width 3")
        << QVector<quint16>{0x0026, 0x0003, 0x0000, 0x0300, 0x0003, 0x0001, 0x0000, 0x0201, 0x0003}
        << lines({c("fill-array-data") + "        v0[] = {};", "        // bad data: fill-array-data payload at 0x"})
        << 1;
    // These opcodes take one unit each and are passed over without counting as damage.
    QTest::newRow("unused opcodes print nothing")
        << QVector<quint16>{0x003E, 0x0073, 0x00E3, 0x000E} << lines({c("return-void") + "        return;"}) << 0;
    QTest::newRow("string index out of range")
        << QVector<quint16>{0x001A, 0xFFFF} << lines({c("const-string") + "        v0 = \"/* bad data: string index 0xffff */\";"})
        << 1;
    // The top digit of 0x3024 is the register count, 3. The registers are then read from the low
    // digit of 0x0521 upwards: 1, 2, 5.
    QTest::newRow("filled-new-array names its registers")
        << QVector<quint16>{0x3024, 0x0000, 0x0521, 0x000E}
        << lines({c("filled-new-array") + "        new " + QByteArray::fromStdString(Harness().loaded.model().types[0].name)
                      + "[3] = {v1, v2, v5};",
                  c("return-void") + "        return;"})
        << 0;
    QTest::newRow("invoke index out of range")
        << QVector<quint16>{0x1071, 0xFFFF, 0x0000, 0x000E}
        << QByteArray("/* bad data: method index 0xffff */") << 1;
    // A jump into the middle of an instruction: the goto names it, no label line stands there.
    QTest::newRow("target inside an instruction")
        << QVector<quint16>{0x0228, 0x0013, 0x0005, 0x000E}
        << lines({c("goto") + "        goto _4;", c("const/16") + "        v0 = 0x5;", c("return-void") + "        return;"})
        << 0;
    // The target 0x1000 is counted in units, so the label is _2000.
    QTest::newRow("switch targets outside the method")
        << QVector<quint16>{0x002B, 0x0004, 0x0000, 0x000E, 0x0100, 0x0001, 0x0000, 0x0000, 0x1000, 0x0000}
        << lines({c("packed-switch") + "        switch (v0) {", "            case 0x0: goto _2000;", "        }",
                  c("return-void") + "        return;"})
        << 0;
    // Width 0 times any count is zero bytes, so a check of the length alone would let this payload
    // through.
    QTest::newRow("fill-array-data width 0, huge count")
        << QVector<quint16>{0x0026, 0x0003, 0x0000, 0x0300, 0x0000, 0xFFFF, 0xFFFF}
        << lines({c("fill-array-data") + "        v0[] = {};", "        // bad data: fill-array-data payload at 0x"})
        << 1;
    // The register count in the high byte is 0, which leaves an instance call without an object to
    // act on.
    QTest::newRow("range call without receiver")
        << QVector<quint16>{0x0074, 0x0000, 0x0000}
        << QByteArray("/* bad data: no receiver */")
        << 1;
}

void tst_Translator::codeUnits()
{
    QFETCH(QVector<quint16>, units);
    QFETCH(QByteArray, body);
    QFETCH(int, damaged);
    Harness h;
    TranslationResult result;
    // File offsets depend on where the harness put the code.
    const QByteArray actual = QString::fromLatin1(h.translate(units, 8, {}, 0, 0, 0, &result))
                                  .replace(QRegularExpression(QStringLiteral("at 0x[0-9a-f]+")), QStringLiteral("at 0x"))
                                  .toLatin1();
    // A body without a final CRLF is a fragment that only has to occur somewhere, used where the
    // rest of the line depends on the fixture.
    if (!body.endsWith("\r\n")) {
        QVERIFY2(actual.contains(body), actual.constData());
    } else {
        QCOMPARE(actual, body);
    }
    QCOMPARE(int(result.damaged), damaged);
}

void tst_Translator::superWithoutSuperclass()
{
    // Class 0 of a copy of the file loses its superclass.
    QByteArray file = readAll(kTranslatorDir + "/translator.dex");
    // superclass_idx lies 8 bytes into a class_def_item, and class 0 is the first item of the
    // table.
    putU32(file, u32At(file, kClassDefsOff) + 8, NO_INDEX);
    Harness h(file);
    const DexModel& m = h.loaded.model();
    QCOMPARE(m.classes[0].superclass_idx, NO_INDEX);
    // Looks the method up by name, so the test doesn't depend on its index. The fixture has to
    // keep a method called take, as the search has no other end.
    uint32_t take = 0;
    while (m.strings[m.methods[take].name_idx].data != "take")
        ++take;
    // The same call as invoke-super and as invoke-super/range. The range form names no registers
    // at all, yet both must print super as the receiver.
    const QByteArray body = h.translate({0x106F, quint16(take), 0x0000, 0x0075, quint16(take), 0x0000}, 8, {}, 0,
                                        0, 0);
    QVERIFY2(body.count("<_DEF_EXTRA_COMMENT>        super->take();\r\n") == 2, body.constData());
}

void tst_Translator::brokenTryItems()
{
    Harness h;
    // A try_item whose table runs past the end of the file.
    TranslationResult result;
    // One try_item is announced but nothing follows the code, which is the end of the file.
    QByteArray body = h.translate({0x000E}, 1, {}, 1, 0, 0, &result);
    QVERIFY2(body.contains("// bad data: try_item at 0x"), body.constData());
    QVERIFY(body.contains("return;"));
    QCOMPARE(int(result.damaged), 1);

    // A try_item whose handler lies outside the file: the block still closes.
    QByteArray tries(8, '\0');
    // A try_item is a 32-bit start address, a 16-bit unit count and a 16-bit handler offset, the
    // last counted from the start of the handler list behind the try_items.
    putU32(tries, 0, 0);
    putU16(tries, 4, 1);
    putU16(tries, 6, 0xFFFF);
    body = h.translate({0x000E, 0x0000}, 1, tries, 1, 0, 0, &result);
    QVERIFY2(body.contains("        try {\r\n"), body.constData());
    QVERIFY2(body.contains("// bad data: encoded_catch_handler at 0x"), body.constData());
    // Equal numbers of opening and closing lines show that each block was closed despite the bad
    // handler.
    QCOMPARE(body.count("{\r\n"), body.count("}\r\n"));

    // A try range past the code and a handler that claims 2^31 entries: the
    // block opens and closes, the handler list stops at the end of the file.
    QByteArray hugeHandler(8, '\0');
    putU32(hugeHandler, 0, 0);
    putU16(hugeHandler, 4, 1);
    putU16(hugeHandler, 6, 1);  // handler_off 1: past the list's size byte
    hugeHandler += QByteArray::fromHex("01ffffffff07");  // list size 1, then sleb128 2^31 - 1
    body = h.translate({0x000E, 0x0000}, 1, hugeHandler, 1, 0, 0, &result);
    QCOMPARE(body.count("{\r\n"), body.count("}\r\n"));
    QByteArray pastCode(8, '\0');
    // The range starts at the second of two units and claims 500, so its end is never reached by
    // an instruction and the block has to close with the code.
    putU32(pastCode, 0, 1);
    putU16(pastCode, 4, 500);
    body = h.translate({0x000E, 0x000E}, 1, pastCode + QByteArray::fromHex("0100"), 1, 0, 0, &result);
    QCOMPARE(body.count("{\r\n"), body.count("}\r\n"));
    // Without this, the brace count would also pass if no block had been opened.
    QVERIFY(body.contains("try {"));

    // Debug information outside the file.
    body = h.translate({0x000E}, 1, {}, 0, 0xFFFFFFF0u, 0, &result);
    QVERIFY2(body.contains("// bad data: debug_info_item at 0xfffffff0"), body.constData());
}

void tst_Translator::agreesWithDexdump_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : realFixtureNames())
        QTest::newRow(qPrintable(name)) << name;
}

// Every instruction dexdump decodes, by opcode, and no payload decoded as
// code; every goto of the listings names a label of its own method.
void tst_Translator::agreesWithDexdump()
{
    QFETCH(QString, name);
    QProcess dexdump;
    // Sent to a file before the start, so the whole dump is on disk when it is read line by line
    // below.
    dexdump.setStandardOutputFile(QDir::temp().filePath("dexdump-d.txt"));
    dexdump.start(QStringLiteral("dexdump"), {QStringLiteral("-d"), realFixture(name)});
    QVERIFY(dexdump.waitForFinished(120000));
    QFile dumpFile(QDir::temp().filePath("dexdump-d.txt"));
    QVERIFY(dumpFile.open(QIODevice::ReadOnly));

    QHash<QByteArray, int> opcodeOf;
    for (int op = 0; op < 256; ++op)
        opcodeOf.insert(kOpcodeTable[uint8_t(op)].mnemonic, op);
    // Added by hand so that dexdump's spellings of these two opcodes are found however the table
    // writes them.
    opcodeOf.insert("mul-int/lit8", 0xDA);
    opcodeOf.insert("rsub-int", 0xD1);
    std::array<uint64_t, 256> expected{};
    // Matches a file offset, the code units, a bar, the unit address and then the mnemonic, which
    // is captured. Headings and other lines of the dump don't have this form.
    const QRegularExpression instruction(QStringLiteral("^[0-9a-f]{6}: [0-9a-f ]+\\|[0-9a-f]{4}: ([a-z0-9/-]+)"));
    while (!dumpFile.atEnd()) {
        const QByteArray lineBytes = dumpFile.readLine();
        if (lineBytes.size() < 50 || lineBytes[6] != ':')
            continue;
        const auto match = instruction.match(QString::fromLatin1(lineBytes));
        if (!match.hasMatch())
            continue;
        const QByteArray mnemonic = match.captured(1).toLatin1();
        if (mnemonic == "packed-switch-data" || mnemonic == "sparse-switch-data" || mnemonic == "array-data")
            continue;  // payloads
        // An unknown mnemonic fails the test instead of dropping out of the counts unnoticed.
        QVERIFY2(opcodeOf.contains(mnemonic), mnemonic.constData());
        ++expected[size_t(opcodeOf.value(mnemonic))];
    }

    const LoadedBytes loaded(readAll(realFixture(name)));
    QVERIFY(loaded.ok());
    // One writer serves all classes, because its opcode and damage counts are compared for the
    // whole file after the loop.
    ListingWriter writer(loaded.view(), loaded.model());
    const QRegularExpression gotoText(QStringLiteral("goto (_[0-9a-f]+);"));
    for (uint32_t k = 0; k < loaded.model().classes.size(); ++k) {
        std::string out;
        writer.WriteClass(k, out);
        // Methods are separated by empty lines; a goto's label stands in its own method.
        const QString listing = QString::fromStdString(out);
        for (const QString& method : listing.split(QStringLiteral("\r\n\r\n"))) {
            // The pattern also finds the gotos in switch cases, so their targets need a label too.
            for (auto it = gotoText.globalMatch(method); it.hasNext();) {
                const QString label = it.next().captured(1);
                QVERIFY2(method.contains("\r\n    " + label + ":\r\n"), qPrintable(label));
            }
        }
    }
    QCOMPARE(writer.stats().damaged, 0u);
    // Equality catches both an instruction skipped and data decoded as code. Only totals per
    // opcode are compared, not order or operands.
    for (int op = 0; op < 256; ++op)
        QVERIFY2(writer.opcodeCounts()[size_t(op)] == expected[size_t(op)],
                 qPrintable(QStringLiteral("%1: %2 against %3").arg(kOpcodeTable[uint8_t(op)].mnemonic)
                                .arg(writer.opcodeCounts()[size_t(op)]).arg(expected[size_t(op)])));
}

// The test class is defined in this source file, so its moc code has to be included here, after
// the class.
QTEST_MAIN(tst_Translator)
#include "tst_translator.moc"
