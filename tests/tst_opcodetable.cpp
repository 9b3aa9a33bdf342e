/*
 * Checks the opcode table in two ways: chosen entries column by column, and rules that must hold
 * for all 256 byte values. For the entries, entry_data() lists the expected values and Qt Test
 * calls entry() once for each row, which looks up the opcode and compares. The other two tests
 * loop over the whole table, one bounding the sizes and one fixing which bytes are unassigned. The
 * table is only read and no state is shared, so the tests do not depend on their order.
 */
#include "bytecode/OpcodeTable.h"

#include <QtTest/QtTest>

using corvane::kOpcodeTable;
using corvane::ReferenceKind;

namespace {

// Negative, so it cannot be mistaken for a real count. entry() turns it into the range flag and a
// count of 0.
constexpr int kRange = -1;  // a range of registers instead of a number of them

} // namespace

// Lets the enum travel in a test data column, which stores its values as QVariant. The macro must
// stand outside any namespace.
Q_DECLARE_METATYPE(ReferenceKind)

class tst_OpcodeTable : public QObject {
    Q_OBJECT

private slots:
    void entry_data();
    void entry();
    void everyByteHasAStepOfOneToFive();
    void unassignedBytesAreUnused();
};

// Sizes count 16-bit code units: const-wide takes 5, one for opcode and register and four for its
// 64-bit value. The kind is the letter that ends the name of the Dalvik instruction format.
void tst_OpcodeTable::entry_data()
{
    QTest::addColumn<int>("opcode");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("registerCount");  // kRange for a range
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<ReferenceKind>("reference");

    QTest::newRow("nop") << 0x00 << 1 << 0 << "x" << "nop" << ReferenceKind::None;
    QTest::newRow("move/16") << 0x03 << 3 << 2 << "x" << "move/16" << ReferenceKind::None;
    QTest::newRow("move-exception") << 0x0D << 1 << 1 << "x" << "move-exception" << ReferenceKind::None;
    QTest::newRow("const/4") << 0x12 << 1 << 1 << "n" << "const/4" << ReferenceKind::None;
    QTest::newRow("const/high16") << 0x15 << 2 << 1 << "h" << "const/high16" << ReferenceKind::None;
    QTest::newRow("const-wide") << 0x18 << 5 << 1 << "l" << "const-wide" << ReferenceKind::None;
    QTest::newRow("const-string/jumbo") << 0x1B << 3 << 1 << "c" << "const-string/jumbo" << ReferenceKind::String;
    // 5 is the most registers this form can name; one instruction may use fewer.
    QTest::newRow("filled-new-array") << 0x24 << 3 << 5 << "c" << "filled-new-array" << ReferenceKind::Type;
    QTest::newRow("filled-new-array/range") << 0x25 << 3 << kRange << "c" << "filled-new-array/range" << ReferenceKind::Type;
    QTest::newRow("fill-array-data") << 0x26 << 3 << 1 << "t" << "fill-array-data" << ReferenceKind::None;
    QTest::newRow("goto") << 0x28 << 1 << 0 << "t" << "goto" << ReferenceKind::None;
    QTest::newRow("goto/32") << 0x2A << 3 << 0 << "t" << "goto/32" << ReferenceKind::None;
    QTest::newRow("sparse-switch") << 0x2C << 3 << 1 << "t" << "sparse-switch" << ReferenceKind::None;
    QTest::newRow("cmp-long") << 0x31 << 2 << 3 << "x" << "cmp-long" << ReferenceKind::None;
    QTest::newRow("if-le") << 0x37 << 2 << 2 << "t" << "if-le" << ReferenceKind::None;
    QTest::newRow("if-lez") << 0x3D << 2 << 1 << "t" << "if-lez" << ReferenceKind::None;
    QTest::newRow("aput-short") << 0x51 << 2 << 3 << "x" << "aput-short" << ReferenceKind::None;
    QTest::newRow("iget") << 0x52 << 2 << 2 << "c" << "iget" << ReferenceKind::Field;
    QTest::newRow("sput-short") << 0x6D << 2 << 1 << "c" << "sput-short" << ReferenceKind::Field;
    QTest::newRow("invoke-interface") << 0x72 << 3 << 5 << "c" << "invoke-interface" << ReferenceKind::Method;
    QTest::newRow("invoke-virtual/range") << 0x74 << 3 << kRange << "c" << "invoke-virtual/range" << ReferenceKind::Method;
    QTest::newRow("int-to-short") << 0x8F << 1 << 2 << "x" << "int-to-short" << ReferenceKind::None;
    QTest::newRow("rem-double") << 0xAF << 2 << 3 << "x" << "rem-double" << ReferenceKind::None;
    // The /2addr forms write their result to the first operand, so they name two registers in one
    // unit, where rem-double above names three in two.
    QTest::newRow("add-int/2addr") << 0xB0 << 1 << 2 << "x" << "add-int/2addr" << ReferenceKind::None;
    QTest::newRow("rem-double/2addr") << 0xCF << 1 << 2 << "x" << "rem-double/2addr" << ReferenceKind::None;
    QTest::newRow("xor-int/lit16") << 0xD7 << 2 << 2 << "s" << "xor-int/lit16" << ReferenceKind::None;
    QTest::newRow("mult-int/lit8") << 0xDA << 2 << 2 << "b" << "mult-int/lit8" << ReferenceKind::None;
    QTest::newRow("ushr-int/lit8") << 0xE2 << 2 << 2 << "b" << "ushr-int/lit8" << ReferenceKind::None;
    // Opcodes of DEX 038 and later, at their real sizes.
    QTest::newRow("invoke-polymorphic") << 0xFA << 4 << 5 << "c" << "invoke-polymorphic" << ReferenceKind::MethodAndProto;
    // One unit longer than invoke-virtual/range, because it carries a prototype index besides the
    // method index.
    QTest::newRow("invoke-polymorphic/range") << 0xFB << 4 << kRange << "c" << "invoke-polymorphic/range" << ReferenceKind::MethodAndProto;
    QTest::newRow("invoke-custom") << 0xFC << 3 << 5 << "c" << "invoke-custom" << ReferenceKind::CallSite;
    QTest::newRow("invoke-custom/range") << 0xFD << 3 << kRange << "c" << "invoke-custom/range" << ReferenceKind::CallSite;
    QTest::newRow("const-method-handle") << 0xFE << 2 << 1 << "c" << "const-method-handle" << ReferenceKind::MethodHandle;
    QTest::newRow("const-method-type") << 0xFF << 2 << 1 << "c" << "const-method-type" << ReferenceKind::Proto;
}

void tst_OpcodeTable::entry()
{
    QFETCH(int, opcode);
    QFETCH(int, size);
    QFETCH(int, registerCount);
    QFETCH(QString, kind);
    QFETCH(QString, mnemonic);
    QFETCH(ReferenceKind, reference);

    // The column is an int for ease of writing; the cast gives the byte that indexes the table, so
    // 0xFF reads entry 255.
    const auto& info = kOpcodeTable[static_cast<uint8_t>(opcode)];
    QCOMPARE(info.size, size);
    QCOMPARE(info.range, registerCount == kRange);
    // For filled-new-array/range the column holds -1, so range must be true and the count 0. For
    // nop it holds 0, so range must be false with the same count: a count of 0 alone does not mean
    // that no registers are used.
    QCOMPARE(info.registerCount, registerCount == kRange ? 0 : registerCount);
    QCOMPARE(info.reference, reference);
    QCOMPARE(QString(QLatin1Char(info.kind)), kind);
    QCOMPARE(QString::fromLatin1(info.mnemonic), mnemonic);
}

// Code that steps through instructions by size would stand still on a 0, so even unassigned bytes
// need at least 1.
void tst_OpcodeTable::everyByteHasAStepOfOneToFive()
{
    int largest = 0;
    for (int op = 0; op < 256; ++op) {
        const auto& info = kOpcodeTable[static_cast<uint8_t>(op)];
        QVERIFY2(info.size >= 1 && info.size <= 5, qPrintable(QString::number(op, 16)));
        // The pointer is tested before its first character is read, so a missing name fails the
        // check instead of crashing it.
        QVERIFY(info.mnemonic && *info.mnemonic);
        largest = std::max(largest, int(info.size));
    }
    // The upper bound must also be reached, as const-wide does, so the limit of 5 is exact.
    QCOMPARE(largest, 5);
}

void tst_OpcodeTable::unassignedBytesAreUnused()
{
    // Nine single bytes here and the 23 from 0xE3 to 0xF9 below make 32 unassigned values.
    QList<int> unassigned{0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x73, 0x79, 0x7A};
    for (int op = 0xE3; op <= 0xF9; ++op)
        unassigned << op;
    for (int op = 0; op < 256; ++op) {
        const auto& info = kOpcodeTable[static_cast<uint8_t>(op)];
        // Wrapped in QByteArray to compare the text; two char pointers would compare addresses.
        const bool isUnused = QByteArray(info.mnemonic) == "unused";
        // Checked both ways: an unassigned byte with a real name fails, and so does an assigned
        // one marked unused.
        QCOMPARE(isUnused, unassigned.contains(op));
        if (isUnused) {
            QCOMPARE(info.size, 1);
            QCOMPARE(info.registerCount, 0);
            QCOMPARE(info.kind, 'x');
            QCOMPARE(info.reference, ReferenceKind::None);
            QCOMPARE(info.group, corvane::OpGroup::Unused);
        }
    }
}

// The table needs no application object or event loop, so none is created.
QTEST_APPLESS_MAIN(tst_OpcodeTable)
#include "tst_opcodetable.moc"
