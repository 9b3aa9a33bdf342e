#include "translator/OpcodeTable.h"

#include <QtTest/QtTest>

using corvane::kOpcodeTable;

class tst_OpcodeTable : public QObject {
    Q_OBJECT

private slots:
    void entry_data();
    void entry();
    void everyByteHasAStepOfOneToFive();
    void unassignedBytesAreUnused();
};

void tst_OpcodeTable::entry_data()
{
    QTest::addColumn<int>("opcode");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("registerCount");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mnemonic");

    QTest::newRow("nop") << 0x00 << 1 << 0 << "x" << "nop";
    QTest::newRow("move/16") << 0x03 << 3 << 2 << "x" << "move/16";
    QTest::newRow("move-exception") << 0x0D << 1 << 1 << "x" << "move-exception";
    QTest::newRow("const/4") << 0x12 << 1 << 1 << "n" << "const/4";
    QTest::newRow("const/high16") << 0x15 << 2 << 1 << "h" << "const/high16";
    QTest::newRow("const-wide") << 0x18 << 5 << 1 << "l" << "const-wide";
    QTest::newRow("const-string/jumbo") << 0x1B << 3 << 1 << "c" << "const-string/jumbo";
    QTest::newRow("filled-new-array") << 0x24 << 3 << 5 << "c" << "filled-new-array";
    QTest::newRow("filled-new-array/range") << 0x25 << 3 << 114 << "c" << "filled-new-array/range";
    QTest::newRow("fill-array-data") << 0x26 << 3 << 1 << "t" << "fill-array-data";
    QTest::newRow("goto") << 0x28 << 1 << 0 << "t" << "goto";
    QTest::newRow("goto/32") << 0x2A << 3 << 0 << "t" << "goto/32";
    QTest::newRow("sparse-switch") << 0x2C << 3 << 1 << "t" << "sparse-switch";
    QTest::newRow("cmp-long") << 0x31 << 2 << 3 << "x" << "cmp-long";
    QTest::newRow("if-le") << 0x37 << 2 << 2 << "t" << "if-le";
    QTest::newRow("if-lez") << 0x3D << 2 << 1 << "t" << "if-lez";
    QTest::newRow("aput-short") << 0x51 << 2 << 3 << "x" << "aput-short";
    QTest::newRow("iget") << 0x52 << 2 << 2 << "c" << "iget";
    QTest::newRow("sput-short") << 0x6D << 2 << 1 << "c" << "sput-short";
    QTest::newRow("invoke-interface") << 0x72 << 3 << 5 << "c" << "invoke-interface";
    QTest::newRow("invoke-virtual/range") << 0x74 << 3 << 114 << "c" << "invoke-virtual/range";
    QTest::newRow("int-to-short") << 0x8F << 1 << 2 << "x" << "int-to-short";
    QTest::newRow("rem-double") << 0xAF << 2 << 3 << "x" << "rem-double";
    QTest::newRow("add-int/2addr") << 0xB0 << 1 << 2 << "x" << "add-int/2addr";
    QTest::newRow("rem-double/2addr") << 0xCF << 1 << 2 << "x" << "rem-double/2addr";
    QTest::newRow("xor-int/lit16") << 0xD7 << 2 << 2 << "s" << "xor-int/lit16";
    QTest::newRow("mult-int/lit8") << 0xDA << 2 << 2 << "b" << "mult-int/lit8";
    QTest::newRow("ushr-int/lit8") << 0xE2 << 2 << 2 << "b" << "ushr-int/lit8";
    // Opcodes of DEX 038 and later, at their real sizes.
    QTest::newRow("invoke-polymorphic") << 0xFA << 4 << 5 << "c" << "invoke-polymorphic";
    QTest::newRow("invoke-polymorphic/range") << 0xFB << 4 << 114 << "c" << "invoke-polymorphic/range";
    QTest::newRow("invoke-custom") << 0xFC << 3 << 5 << "c" << "invoke-custom";
    QTest::newRow("invoke-custom/range") << 0xFD << 3 << 114 << "c" << "invoke-custom/range";
    QTest::newRow("const-method-handle") << 0xFE << 2 << 1 << "c" << "const-method-handle";
    QTest::newRow("const-method-type") << 0xFF << 2 << 1 << "c" << "const-method-type";
}

void tst_OpcodeTable::entry()
{
    QFETCH(int, opcode);
    QFETCH(int, size);
    QFETCH(int, registerCount);
    QFETCH(QString, kind);
    QFETCH(QString, mnemonic);

    const auto& info = kOpcodeTable[static_cast<uint8_t>(opcode)];
    QCOMPARE(info.size, size);
    QCOMPARE(info.registerCount, registerCount);
    QCOMPARE(QString(QLatin1Char(info.kind)), kind);
    QCOMPARE(QString::fromLatin1(info.mnemonic), mnemonic);
}

void tst_OpcodeTable::everyByteHasAStepOfOneToFive()
{
    int largest = 0;
    for (int op = 0; op < 256; ++op) {
        const auto& info = kOpcodeTable[static_cast<uint8_t>(op)];
        QVERIFY2(info.size >= 1 && info.size <= 5, qPrintable(QString::number(op, 16)));
        QVERIFY(info.mnemonic && *info.mnemonic);
        largest = std::max(largest, int(info.size));
    }
    QCOMPARE(largest, 5);
}

void tst_OpcodeTable::unassignedBytesAreUnused()
{
    QList<int> unassigned{0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x73, 0x79, 0x7A};
    for (int op = 0xE3; op <= 0xF9; ++op)
        unassigned << op;
    for (int op = 0; op < 256; ++op) {
        const auto& info = kOpcodeTable[static_cast<uint8_t>(op)];
        const bool isUnused = QByteArray(info.mnemonic) == "unused";
        QCOMPARE(isUnused, unassigned.contains(op));
        if (isUnused) {
            QCOMPARE(info.size, 1);
            QCOMPARE(info.registerCount, 0);
            QCOMPARE(info.kind, 'x');
        }
    }
}

QTEST_APPLESS_MAIN(tst_OpcodeTable)
#include "tst_opcodetable.moc"
