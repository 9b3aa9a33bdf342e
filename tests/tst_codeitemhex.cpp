// A code item's bytes: where its parts lie (header, instructions, padding,
// try items, handlers), against the map list and against what dexdump -d
// says of real methods with try blocks, and cut at the file's end when the
// code item asks for more; and the hex view's model of them, each line's
// bytes marked.
#include "DexSupport.h"
#include "TestSupport.h"

#include "dex/CodeItem.h"
#include "disasm/Disassembler.h"
#include "gui/CodeItemHex.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <algorithm>

using namespace corvane;
using namespace testsupport;

namespace {

constexpr uint16_t kCodeItemType = 0x2001;

// The code of the method named name in the file's classes.
const MethodBytecode* methodNamed(const std::vector<ClassBytecode>& classes, const DexModel& model, const char* name)
{
    for (const ClassBytecode& bytecode : classes) {
        for (const MethodBytecode& method : bytecode.methods) {
            if (model.strings[model.methods[method.methodIndex].name_idx].data == name)
                return &method;
        }
    }
    return nullptr;
}

std::vector<ClassBytecode> everyClass(const LoadedBytes& dex)
{
    const Disassembler disassembler(dex.view(), dex.model());
    std::vector<ClassBytecode> classes;
    for (uint32_t c = 0; c < dex.model().classes.size(); ++c)
        classes.push_back(disassembler.Class(c));
    return classes;
}

// The file's bytes in a range, as the hex view writes them.
QByteArray hexOf(const QByteArray& file, FileRange range)
{
    return file.mid(qsizetype(range.offset), qsizetype(range.size)).toHex();
}

// The rows' marked bytes, each row's as its text shows them, in row order.
QByteArray markedText(const CodeItemHex& hex)
{
    QByteArray marked;
    for (int row = 0; row < hex.rowCount(); ++row) {
        const QVariant span = hex.index(row).data(CodeItemHex::MarkedCharactersRole);
        if (span.isValid())
            marked += hex.index(row).data().toString().mid(span.toPoint().x(), span.toPoint().y()).remove(' ').toLatin1();
    }
    return marked;
}

} // namespace

class tst_CodeItemHex : public QObject {
    Q_OBJECT

private slots:
    void partsOfRealMethods_data();
    void partsOfRealMethods();
    void codeItemsLieEndToEnd_data();
    void codeItemsLieEndToEnd();
    void cutAtTheFileEnd_data();
    void cutAtTheFileEnd();
    void everyLineMarksItsBytes_data();
    void everyLineMarksItsBytes();
    void anotherLineOnlyMovesTheMark();
};

void tst_CodeItemHex::partsOfRealMethods_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("method");
    // The parts' offsets and sizes: header, instructions, padding, tries, handlers.
    QTest::addColumn<QList<quint64>>("parts");
    QTest::addColumn<QByteArray>("handlerBytes");

    // dexdump -d: 24 code units, one try 0x0001 - 0x0009 caught by
    // Exception -> 0x000f and LinkageError -> 0x000d (types 0x14 and 0x15).
    QTest::newRow("typed handlers, an even count of units")
        << "settings-classes7.dex" << QByteArray("isAvailable")
        << QList<quint64>{0x638, 16, 0x648, 48, 0x678, 0, 0x678, 8, 0x680, 6} << QByteArray("0102140f150d");
    // dexdump -d: 21 code units, two tries each caught by <any> -> 0x0012:
    // two bytes of padding, one handler that both share.
    QTest::newRow("a catch-all, an odd count of units")
        << "settings-classes8.dex" << QByteArray("getInstance")
        << QList<quint64>{0x780, 16, 0x790, 42, 0x7ba, 2, 0x7bc, 16, 0x7cc, 3} << QByteArray("010012");
    // dexdump -d: 3 code units, no catches: the code item ends with its instructions.
    QTest::newRow("no tries") << "settings-classes8.dex" << QByteArray("bindNotificationsBuffer")
                              << QList<quint64>{0x868, 16, 0x878, 6, 0x87e, 0, 0x87e, 0, 0x87e, 0} << QByteArray();
}

void tst_CodeItemHex::partsOfRealMethods()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, method);
    QFETCH(QList<quint64>, parts);
    QFETCH(QByteArray, handlerBytes);
    const LoadedBytes dex(readAll(realFixture(fixture)));
    QVERIFY(dex.ok());
    const std::vector<ClassBytecode> classes = everyClass(dex);
    const MethodBytecode* code = methodNamed(classes, dex.model(), method.constData());
    QVERIFY(code);
    QCOMPARE(quint64(code->codeOffset), parts[0]);

    const CodeItemExtent extent = ReadCodeItemExtent(dex.view(), code->codeOffset);
    const QList<quint64> read{extent.header.offset,  extent.header.size,  extent.instructions.offset,
                              extent.instructions.size, extent.padding.offset, extent.padding.size,
                              extent.tries.offset,   extent.tries.size,   extent.handlers.offset,
                              extent.handlers.size};
    QCOMPARE(read, parts);
    QVERIFY(!extent.cut);
    QCOMPARE(extent.instructions.offset, code->CodeBytes().offset);
    QCOMPARE(extent.instructions.size, code->CodeBytes().size);
    QCOMPARE(extent.whole().offset, parts[0]);
    QCOMPARE(extent.whole().end(), parts[8] + parts[9]);
    QCOMPARE(dex.bytes.mid(qsizetype(extent.handlers.offset), qsizetype(extent.handlers.size)).toHex(), handlerBytes);
}

void tst_CodeItemHex::codeItemsLieEndToEnd_data()
{
    QTest::addColumn<QString>("fixture");
    for (const QString& name : realFixtureNames())
        QTest::newRow(qPrintable(name)) << name;
}

// The map list's code_item section holds its code items one after the
// other, each at a multiple of four: each one's extent ends where the next
// one starts (but for the alignment), and the last where the next section
// starts (the same, for a section aligned less). A handler list read a byte
// too long or too short breaks the chain.
void tst_CodeItemHex::codeItemsLieEndToEnd()
{
    QFETCH(QString, fixture);
    const LoadedBytes dex(readAll(realFixture(fixture)));
    QVERIFY(dex.ok());
    std::vector<MapItem> sections = dex.model().mapList.items;
    std::sort(sections.begin(), sections.end(), [](const MapItem& a, const MapItem& b) { return a.offset < b.offset; });
    const auto code = std::find_if(sections.begin(), sections.end(),
                                   [](const MapItem& item) { return item.type == kCodeItemType; });
    QVERIFY(code != sections.end() && code + 1 != sections.end());
    uint64_t at = code->offset, end = at;
    for (uint32_t k = 0; k < code->size; ++k) {
        const CodeItemExtent extent = ReadCodeItemExtent(dex.view(), uint32_t(at));
        QVERIFY(!extent.cut);
        QCOMPARE(extent.whole().offset, at);
        end = extent.whole().end();
        at = (end + 3) & ~uint64_t(3);
    }
    const uint64_t next = (code + 1)->offset;
    QVERIFY2(end <= next && next <= at, qPrintable(QString::asprintf("last ends at 0x%llx, next section at 0x%llx",
                                                                     qulonglong(end), qulonglong(next))));
}

void tst_CodeItemHex::everyLineMarksItsBytes_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("payloads");
    QTest::newRow("typed handlers") << "settings-classes7.dex" << QByteArray("isAvailable") << false;
    QTest::newRow("padding and a catch-all") << "settings-classes8.dex" << QByteArray("getInstance") << false;
    QTest::newRow("switches and their payloads") << "settings-classes5.dex" << QByteArray("onStartCommand") << true;
}

// The hex view shows the whole code item, sixteen bytes a row from a
// multiple of sixteen; each line marks its own bytes (the heading the
// header), at the rows and in the characters that show them.
void tst_CodeItemHex::everyLineMarksItsBytes()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, method);
    QFETCH(bool, payloads);
    const LoadedBytes dex(readAll(realFixture(fixture)));
    QVERIFY(dex.ok());
    const std::vector<ClassBytecode> classes = everyClass(dex);
    const MethodBytecode* code = methodNamed(classes, dex.model(), method.constData());
    QVERIFY(code);
    CodeItemHex hex;
    hex.Show(dex.view(), *code, 0);
    const CodeItemExtent extent = ReadCodeItemExtent(dex.view(), code->codeOffset);
    QCOMPARE(hex.extent().whole().offset, extent.whole().offset);
    QCOMPARE(hex.extent().whole().size, extent.whole().size);

    uint64_t shownUpTo = extent.whole().offset;
    for (int row = 0; row < hex.rowCount(); ++row) {
        const FileRange bytes = hex.RowBytes(row);
        QCOMPARE(bytes.offset, shownUpTo);
        QVERIFY(bytes.size > 0 && (row == 0 || bytes.offset % CodeItemHex::kBytesPerRow == 0));
        QVERIFY(hex.index(row).data().toString().remove(' ').endsWith(QString::fromLatin1(hexOf(dex.bytes, bytes))));
        shownUpTo = bytes.end();
    }
    QCOMPARE(shownUpTo, extent.whole().end());

    bool payloadShown = false;
    for (size_t line = 0; line < code->lines.size(); ++line) {
        hex.Show(dex.view(), *code, line);
        const FileRange expected = line == 0 ? extent.header : code->LineBytes(line);
        QCOMPARE(hex.marked().offset, expected.offset);
        QCOMPARE(hex.marked().size, expected.size);
        if (line > 0)
            QCOMPARE(hex.marked().size, 2 * uint64_t(code->lines[line].units));
        QCOMPARE(markedText(hex), hexOf(dex.bytes, expected));
        payloadShown |= code->lines[line].kind == BytecodeLine::Kind::Payload;
    }
    QCOMPARE(payloadShown, payloads);
}

// Another line of the code item on screen moves the mark, on the rows it
// leaves and the rows it reaches; another method's line shows its code item.
void tst_CodeItemHex::anotherLineOnlyMovesTheMark()
{
    const LoadedBytes dex(readAll(realFixture("settings-classes7.dex")));
    QVERIFY(dex.ok());
    const std::vector<ClassBytecode> classes = everyClass(dex);
    const MethodBytecode* isAvailable = methodNamed(classes, dex.model(), "isAvailable");
    const MethodBytecode* init = methodNamed(classes, dex.model(), "<init>");
    QVERIFY(isAvailable && init && isAvailable->lines.size() > 6);
    CodeItemHex hex;
    hex.Show(dex.view(), *isAvailable, 0);
    QSignalSpy resets(&hex, &CodeItemHex::modelReset);
    QSignalSpy changes(&hex, &CodeItemHex::dataChanged);
    hex.Show(dex.view(), *isAvailable, isAvailable->lines.size() - 1);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(changes.size(), 2);
    const auto rowsOf = [](const QList<QVariant>& change) {
        return std::pair(change[0].toModelIndex().row(), change[1].toModelIndex().row());
    };
    QCOMPARE(rowsOf(changes[0]), std::pair(0, 1));  // the header, at 0x638: across the first two rows
    const int last = hex.RowOf(isAvailable->LineBytes(isAvailable->lines.size() - 1).offset);
    QCOMPARE(rowsOf(changes[1]), std::pair(last, last));
    hex.Show(dex.view(), *init, 1);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(hex.extent().whole().offset, uint64_t(init->codeOffset));
}

void tst_CodeItemHex::cutAtTheFileEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<quint64>("readUpTo");  // where the parts that could be placed end

    const QByteArray file = readAll(realFixture("settings-classes8.dex"));
    const quint32 getInstance = 0x780;  // 21 units, two tries, one handler
    const auto changed = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray copy = file;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    const quint64 end = quint64(file.size());
    QTest::newRow("the header past the end") << file << quint32(file.size() - 8) << end;
    QTest::newRow("the code item past the end") << file << quint32(file.size() + 64) << end;
    QTest::newRow("instructions past the end")
        << changed(getInstance + 12, QByteArray::fromHex("ffffff7f")) << getInstance << end;
    QTest::newRow("try items past the end")
        << changed(getInstance + 6, QByteArray::fromHex("ffff")) << getInstance << end;
    // A count of 0x0fffffff handlers: what follows is read as handlers until the bytes run out.
    QTest::newRow("handlers past the end")
        << changed(0x7cc, QByteArray::fromHex("ffffff7f")) << getInstance << end;
}

// Whatever a code item's header asks for, its extent ends at the file's end
// and says it was cut. The hex view shows the bytes up to there and a row
// that tells of the cut; no line marks a byte past the end.
void tst_CodeItemHex::cutAtTheFileEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, offset);
    QFETCH(quint64, readUpTo);
    const CodeItemExtent extent = ReadCodeItemExtent(viewOf(bytes), offset);
    QVERIFY(extent.cut);
    QCOMPARE(extent.whole().end(), readUpTo);
    for (const FileRange& part : {extent.header, extent.instructions, extent.padding, extent.tries, extent.handlers})
        QVERIFY(part.end() <= quint64(bytes.size()));
    QCOMPARE(extent.whole().offset, std::min<quint64>(offset, quint64(bytes.size())));

    const LoadedBytes original(readAll(realFixture("settings-classes8.dex")));
    QVERIFY(original.ok());
    const MethodBytecode method = Disassembler(viewOf(bytes), original.model()).Method(0, 0, offset);
    CodeItemHex hex;
    for (size_t line = 0; line < method.lines.size(); ++line) {
        hex.Show(viewOf(bytes), method, line);
        QVERIFY(hex.marked().end() <= quint64(bytes.size()));
        QVERIFY(hex.rowCount() > 0);
        for (int row = 0; row < hex.rowCount() - 1; ++row)
            QVERIFY(hex.RowBytes(row).size > 0 && hex.RowBytes(row).end() <= quint64(bytes.size()));
        const QString last = hex.index(hex.rowCount() - 1).data().toString();
        QVERIFY2(last.endsWith(QStringLiteral("// bad data: code_item runs past the end of the file at 0x%1")
                                   .arg(offset, 0, 16)),
                 qPrintable(last));
        QCOMPARE(hex.RowBytes(hex.rowCount() - 1).size, uint64_t(0));
    }
}

QTEST_GUILESS_MAIN(tst_CodeItemHex)
#include "tst_codeitemhex.moc"
