// The bytecode lines against dexdump -d's, byte for byte: every heading and
// instruction line of every method of the real fixtures (recorded by
// scripts/record-bytecode.py in fixtures/bytecode/real.dexdump as counts, a
// SHA-256 and a sample line per mnemonic), and the assembled fixtures line by
// line. Where dexdump's text is wrong the lines differ on purpose, and the
// test names each such line. Damaged code shows as far as it goes.
#include "BytecodeSupport.h"
#include "DexSupport.h"
#include "TestSupport.h"

#include "app/AppFile.h"
#include "disasm/Disassembler.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QRandomGenerator>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

const QString kBytecodeFixtures = QStringLiteral(CORVANE_FIXTURES "/bytecode/");

// One DEX file of the recording: what dexdump wrote for its methods.
struct Recorded {
    QByteArray name;  // "settings.apk!/classes2.dex", or the DEX file's name
    qint64 methods = 0;
    qint64 lines = 0;
    QByteArray sha256;
    QHash<QByteArray, QByteArray> known;    // by file offset: lines written otherwise
    QHash<QByteArray, QByteArray> samples;  // by file offset
};

QList<Recorded> readRecording()
{
    QList<Recorded> all;
    for (const QByteArray& line : readAll(kBytecodeFixtures + "real.dexdump").split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray word = line.left(space), rest = line.mid(space + 1);
        if (word == "dex") {
            all.append(Recorded());
            all.last().name = rest;
        }
        else if (word == "methods")
            all.last().methods = rest.toLongLong();
        else if (word == "lines")
            all.last().lines = rest.toLongLong();
        else if (word == "sha256")
            all.last().sha256 = rest;
        else if (word == "known")
            all.last().known.insert(rest.left(rest.indexOf(':')), rest);
        else if (word == "sample")
            all.last().samples.insert(rest.left(rest.indexOf(':')), rest);
    }
    return all;
}

// The DEX files of a fixture, read and loaded as the app reads them.
const AppDex* openDex(const QByteArray& recordedName, std::unique_ptr<AppFile>& holder)
{
    const qsizetype bang = recordedName.indexOf("!/");
    const QString file = QString::fromUtf8(bang < 0 ? recordedName : recordedName.left(bang));
    const std::string entry = bang < 0 ? std::string() : recordedName.mid(bang + 2).toStdString();
    Expected<AppFile> opened = OpenApp(realFixture(file).toStdString());
    if (!opened)
        return nullptr;
    holder = std::make_unique<AppFile>(std::move(*opened));
    for (const AppDex& dex : holder->dexFiles) {
        if (dex.name == entry)
            return &dex;
    }
    return nullptr;
}

// Where dexdump's text is wrong, so the line is written otherwise: goto/32
// (dexdump shows only the raw offset), const-wide/32 (read as a float), a
// switch or fill-array-data whose payload stands before it ("+fffffff4"), and
// opcodes that dexdump names after the runtime's optimised instructions.
bool dexdumpWritesOtherwise(const BytecodeLine& line, ByteView file)
{
    if (line.kind != BytecodeLine::Kind::Instruction)
        return false;
    const uint8_t opcode = file.data[line.fileOffset];
    const Op op = Op(opcode);
    if (op == Op::GOTO_32 || op == Op::CONST_WIDE_32 || opcode == 0x73 || (opcode >= 0xE3 && opcode <= 0xF2))
        return true;
    const int32_t offset = int32_t(qFromLittleEndian<quint32>(file.data + line.fileOffset + 2));
    return kOpcodeTable[opcode].format == Format::k31t && offset < 0;
}

// "|0000: goto/32": a line up to its mnemonic, which both write alike.
QByteArray upToMnemonic(const QByteArray& line)
{
    const qsizetype text = line.indexOf(": ", line.indexOf('|')) + 2;
    const qsizetype end = line.indexOf(' ', text);
    return end < 0 ? line : line.left(end);
}

QByteArray bytesOf(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Every line of every class's methods, in order.
QList<QByteArray> allLines(ByteView file, const DexModel& model)
{
    const Disassembler disassembler(file, model);
    QList<QByteArray> lines;
    for (uint32_t c = 0; c < model.classes.size(); ++c) {
        const ClassBytecode bytecode = disassembler.Class(c);
        for (const MethodBytecode& method : bytecode.methods) {
            for (size_t k = 0; k < method.lines.size(); ++k)
                lines.append(bytesOf(method.LineText(k)));
        }
    }
    return lines;
}

struct Totals {
    qint64 files = 0, methods = 0, lines = 0, differing = 0, known = 0;
};

} // namespace

class tst_Bytecode : public QObject {
    Q_OBJECT

private slots:
    void realFixtures_data();
    void realFixtures();
    void assembledFixtures_data();
    void assembledFixtures();
    void lookups();
    void damagedCode();
    void codeItemPastTheEnd();
    void cutShort();
    void everyFixtureAndMutants();
    void cleanupTestCase();

private:
    QList<Recorded> recording;
    Totals totals;
};

void tst_Bytecode::realFixtures_data()
{
    QTest::addColumn<int>("dexIndex");
    recording = readRecording();
    QVERIFY(recording.size() >= 14);
    for (int k = 0; k < recording.size(); ++k)
        QTest::newRow(recording[k].name.constData()) << k;
}

// Every line is hashed as dexdump's were, but for those written otherwise,
// which are compared with dexdump's up to their mnemonic; the samples show a
// difference readably.
void tst_Bytecode::realFixtures()
{
    QFETCH(int, dexIndex);
    const Recorded& recorded = recording[dexIndex];
    std::unique_ptr<AppFile> app;
    const AppDex* dex = openDex(recorded.name, app);
    QVERIFY2(dex, recorded.name.constData());
    const Disassembler disassembler(dex->bytes(), dex->model());

    QCryptographicHash sha256(QCryptographicHash::Sha256);
    qint64 methods = 0, lines = 0, known = 0, differing = 0;
    QStringList differences;
    for (uint32_t c = 0; c < dex->model().classes.size(); ++c) {
        const ClassBytecode bytecode = disassembler.Class(c);
        QVERIFY(!bytecode.damaged);
        for (const MethodBytecode& method : bytecode.methods) {
            ++methods;
            for (size_t k = 0; k < method.lines.size(); ++k) {
                ++lines;
                const QByteArray line = bytesOf(method.LineText(k));
                const QByteArray offset = line.left(line.indexOf(':'));
                if (dexdumpWritesOtherwise(method.lines[k], dex->bytes())) {
                    ++known;
                    QVERIFY2(recorded.known.contains(offset), line.constData());
                    QCOMPARE(upToMnemonic(line), upToMnemonic(recorded.known.value(offset)));
                    continue;
                }
                sha256.addData(line);
                sha256.addData("\n");
                if (const auto sample = recorded.samples.constFind(offset);
                    sample != recorded.samples.cend() && *sample != line) {
                    ++differing;
                    differences << QString::fromUtf8("dexdump: " + *sample + "\nCorvane: " + line);
                }
            }
        }
    }
    qInfo("%s: %lld methods, %lld lines, %lld written otherwise on purpose", recorded.name.constData(), methods,
          lines, known);
    totals.files += 1;
    totals.methods += methods;
    totals.lines += lines;
    totals.known += known;
    totals.differing += differing;
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
    QCOMPARE(methods, recorded.methods);
    QCOMPARE(lines, recorded.lines);
    QCOMPARE(known, qint64(recorded.known.size()));
    QCOMPARE(sha256.result().toHex(), recorded.sha256);
}

void tst_Bytecode::assembledFixtures_data()
{
    QTest::addColumn<QString>("name");
    // Lines written otherwise on purpose, in pairs: dexdump's, then ours.
    QTest::addColumn<QByteArrayList>("writtenOtherwise");

    QTest::newRow("formats") << QStringLiteral("formats") << QByteArrayList{
        "000318: 2b01 f4ff ffff                         |000e: packed-switch v1, 00000002 // +fffffff4",
        "000318: 2b01 f4ff ffff                         |000e: packed-switch v1, 00000002 // -0000000c",
        "000322: 2600 f5ff ffff                         |0013: fill-array-data v0, 00000008 // +fffffff5",
        "000322: 2600 f5ff ffff                         |0013: fill-array-data v0, 00000008 // -0000000b",
        "00034a: 2a00 f9ff ffff                         |0007: goto/32 #fffffff9",
        "00034a: 2a00 f9ff ffff                         |0007: goto/32 0000 // -0007",
        "000350: 2a00 0900 0000                         |000a: goto/32 #00000009",
        "000350: 2a00 0900 0000                         |000a: goto/32 0013 // +0009",
        "00047c: 1704 6079 feff                         |0016: const-wide/32 v4, #float -nan // #fffe7960",
        "00047c: 1704 6079 feff                         |0016: const-wide/32 v4, #int -100000 // #fffe7960",
    };
    QTest::newRow("newer") << QStringLiteral("newer") << QByteArrayList{};
    QTest::newRow("damaged") << QStringLiteral("damaged") << QByteArrayList{};
}

// Line by line against dexdump's, recorded whole.
void tst_Bytecode::assembledFixtures()
{
    QFETCH(QString, name);
    QFETCH(QByteArrayList, writtenOtherwise);
    const LoadedBytes dex(readAll(kBytecodeFixtures + name + ".dex"));
    QVERIFY2(dex.ok(), qPrintable(dex.error()));
    const QList<QByteArray> ours = allLines(dex.view(), dex.model());
    QList<QByteArray> dexdumps = readAll(kBytecodeFixtures + name + ".dexdump").split('\n');
    dexdumps.removeLast();  // after the last line end
    QCOMPARE(ours.size(), dexdumps.size());
    qsizetype otherwise = 0;
    for (qsizetype k = 0; k < ours.size(); ++k) {
        if (ours[k] == dexdumps[k])
            continue;
        const qsizetype pair = writtenOtherwise.indexOf(dexdumps[k]);
        QVERIFY2(pair >= 0 && pair % 2 == 0 && writtenOtherwise.value(pair + 1) == ours[k],
                 qPrintable("dexdump: " + dexdumps[k] + "\nCorvane: " + ours[k]));
        ++otherwise;
    }
    QCOMPARE(otherwise, writtenOtherwise.size() / 2);
    totals.lines += ours.size();
    totals.known += otherwise;
}

// A line found by code address and back, and the bytes each line shows.
void tst_Bytecode::lookups()
{
    const LoadedBytes dex(readAll(kBytecodeFixtures + "formats.dex"));
    QVERIFY(dex.ok());
    const Disassembler disassembler(dex.view(), dex.model());
    const ClassBytecode bytecode = disassembler.Class(0);
    const MethodBytecode* branches = nullptr;
    for (const MethodBytecode& method : bytecode.methods) {
        if (dex.model().strings[dex.model().methods[method.methodIndex].name_idx].data == "branches")
            branches = &method;
    }
    QVERIFY(branches);
    QCOMPARE(branches->lines.front().kind, BytecodeLine::Kind::Heading);
    QCOMPARE(bytesOf(branches->LineText(0)),
             QByteArray("00032c:                                        |[00032c] Formats.branches:(I)I"));

    // if-eqz at 0 is two units long; the packed-switch payload at 0x1a is ten.
    QCOMPARE(branches->LineAt(0), std::optional<size_t>(1));
    QCOMPARE(branches->LineAt(1), std::optional<size_t>(1));
    QCOMPARE(branches->LineAt(2), std::optional<size_t>(2));
    const std::optional<size_t> payload = branches->LineAt(0x1a + 9);
    QVERIFY(payload);
    QCOMPARE(branches->lines[*payload].kind, BytecodeLine::Kind::Payload);
    QCOMPARE(branches->lines[*payload].address, 0x1au);
    QCOMPARE(branches->lines[*payload].units, 10u);
    QCOMPARE(branches->LineAt(branches->codeUnits), std::nullopt);
    for (size_t k = 1; k < branches->lines.size(); ++k)
        QCOMPARE(branches->LineAt(branches->lines[k].address), std::optional<size_t>(k));

    // The code item's instructions, and one instruction's bytes among them.
    const FileRange code = branches->CodeBytes();
    QCOMPARE(code.offset, uint64_t(0x32c + 16));
    QCOMPARE(code.size, 2 * uint64_t(branches->codeUnits));
    const FileRange ifNe = branches->LineBytes(2);
    QCOMPARE(ifNe.offset, code.offset + 4);
    QCOMPARE(ifNe.size, uint64_t(4));
    QCOMPARE(dex.bytes.mid(qsizetype(ifNe.offset), 4).toHex(' '), QByteArray("33 13 fe ff"));
    QCOMPARE(bytecode.Method(branches->methodIndex), branches);
}

// Bytes of damaged.dex changed one by one: the lines show what can be read,
// and the damage where it is, in the listing's words: an index that names
// nothing as dexdump shows it ("<field?>"), then marked.
void tst_Bytecode::damagedCode()
{
    QByteArray bytes = readAll(kBytecodeFixtures + "damaged.dex");
    QHash<QByteArray, uint64_t> code;  // where each method's instructions start
    {
        const LoadedBytes dex(bytes);
        QVERIFY(dex.ok());
        for (const MethodBytecode& method : Disassembler(dex.view(), dex.model()).Class(0).methods) {
            const std::string& name = dex.model().strings[dex.model().methods[method.methodIndex].name_idx].data;
            code.insert(QByteArray::fromStdString(name), method.CodeBytes().offset);
        }
    }
    const auto patch = [&](const char* method, uint32_t address, quint16 unit) {
        putU16(bytes, qsizetype(code.value(method) + 2 * address), unit);
    };
    patch("runsPast", 1, 0x0018);     // const-wide v0: five units where one is left
    patch("payloadPast", 1, 0x0100);  // a packed-switch payload without its size
    patch("badIndices", 1, 0xFFFF);   // const-string
    patch("badIndices", 3, 0xFFFF);   // new-instance
    patch("badIndices", 5, 0xFFFF);   // sget-object
    patch("badIndices", 6, 0x7071);   // invoke-static with seven registers
    patch("badIndices", 7, 0xFFFF);   // its method
    patch("unassigned", 0, 0x003E);
    patch("unassigned", 1, 0x0073);
    patch("unassigned", 2, 0x00E3);

    const LoadedBytes dex(bytes);
    QVERIFY2(dex.ok(), qPrintable(dex.error()));
    const QByteArray text = allLines(dex.view(), dex.model()).join('\n');
    const auto hasLine = [&](const QByteArray& end) {
        for (const QByteArray& line : text.split('\n')) {
            if (line.endsWith(end))
                return true;
        }
        return false;
    };
    const QByteArray runsPast = QByteArray::number(code.value("runsPast") + 2, 16);
    const QByteArray payloadPast = QByteArray::number(code.value("payloadPast") + 2, 16);
    QVERIFY2(hasLine("|0001: const-wide // bad data: instruction runs past the end of the code at 0x" + runsPast), text);
    QVERIFY2(hasLine("|0001: packed-switch-data // bad data: payload runs past the end of the code at 0x" + payloadPast), text);
    QVERIFY2(hasLine("|0000: const-string v0, <string?> // string@ffff // bad data: string index 0xffff"), text);
    QVERIFY2(hasLine("|0002: new-instance v0, <type?> // type@ffff // bad data: type index 0xffff"), text);
    QVERIFY2(hasLine("|0004: sget-object v0, <field?> // field@ffff // bad data: field index 0xffff"), text);
    QVERIFY2(hasLine("|0006: invoke-static {v0, v0, v0, v0, v0}, <method?> // method@ffff"
                     " // bad data: method index 0xffff // bad data: 7 argument registers, at most 5"),
             text);
    QVERIFY2(hasLine("|0000: unused-3e"), text);
    QVERIFY2(hasLine("|0001: unused-73"), text);
    QVERIFY2(hasLine("|0002: unused-e3"), text);
    QVERIFY2(hasLine("|0003: return-void"), text);
}

// A code item that runs past the end of the file: the heading, then the damage.
void tst_Bytecode::codeItemPastTheEnd()
{
    const LoadedBytes dex(readAll(kBytecodeFixtures + "damaged.dex"));
    QVERIFY(dex.ok());
    const uint32_t offset = uint32_t(dex.bytes.size() - 8);
    const MethodBytecode method = Disassembler(dex.view(), dex.model()).Method(0, 0, offset);
    QCOMPARE(method.lines.size(), size_t(2));
    QCOMPARE(method.lines[1].kind, BytecodeLine::Kind::Damage);
    QVERIFY(bytesOf(method.LineText(1))
                .endsWith("|0000: // bad data: code_item runs past the end of the file at 0x"
                          + QByteArray::number(offset, 16)));
    QCOMPARE(method.codeUnits, 0u);
}

// A budget spent: the method's lines stop with a mark.
void tst_Bytecode::cutShort()
{
    const LoadedBytes dex(readAll(kBytecodeFixtures + "formats.dex"));
    QVERIFY(dex.ok());
    WorkBudget budget(100);
    const ClassBytecode bytecode = Disassembler(dex.view(), dex.model(), &budget).Class(0);
    QVERIFY(!bytecode.methods.empty());
    const MethodBytecode& first = bytecode.methods.front();
    QCOMPARE(first.lines.back().kind, BytecodeLine::Kind::Damage);
    QVERIFY2(bytesOf(first.LineText(first.lines.size() - 1)).contains("bad data: bytecode cut short"),
             first.text.c_str());
    QVERIFY(budget.Exhausted());
}

// Every DEX fixture, and formats.dex with its code changed a byte at a time:
// whatever the bytes, the lines come without a crash and agree with their
// addresses, and the code items' parts lie inside the file.
void tst_Bytecode::everyFixtureAndMutants()
{
    for (const QString& folder : {QStringLiteral(CORVANE_FIXTURES), QStringLiteral(CORVANE_FIXTURES "/../fuzz")}) {
        QDirIterator files(folder, {QStringLiteral("*.dex")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const LoadedBytes dex(readAll(files.next()));
            if (dex.ok()) {
                const std::string disagreement =
                    BytecodeDisagreement(dex.view(), dex.model(), WorkBudget::ForFile(dex.bytes.size()));
                QVERIFY2(disagreement.empty(), qPrintable(files.filePath() + ": " + disagreement.c_str()));
            }
        }
    }
    const QByteArray original = readAll(kBytecodeFixtures + "formats.dex");
    const LoadedBytes dex(original);
    QVERIFY(dex.ok());
    const qsizetype codeStart = 0x100, codeEnd = qsizetype(dex.model().header.data_off + dex.model().header.data_size);
    QRandomGenerator random(20240601);
    for (int mutant = 0; mutant < 3000; ++mutant) {
        QByteArray bytes = original;
        for (int flips = random.bounded(1, 4); flips > 0; --flips)
            bytes[random.bounded(codeStart, std::min(codeEnd, bytes.size()))] = char(random.bounded(256));
        const LoadedBytes changed(bytes);
        if (changed.ok()) {
            const std::string disagreement =
                BytecodeDisagreement(changed.view(), changed.model(), WorkBudget::ForFile(bytes.size()));
            QVERIFY2(disagreement.empty(), qPrintable(QString::number(mutant) + ": " + disagreement.c_str()));
        }
    }
}

void tst_Bytecode::cleanupTestCase()
{
    qInfo("compared with dexdump -d: %lld DEX files, %lld methods, %lld lines; %lld differ, %lld written "
          "otherwise on purpose",
          totals.files, totals.methods, totals.lines, totals.differing, totals.known);
}

QTEST_GUILESS_MAIN(tst_Bytecode)
#include "tst_bytecode.moc"
