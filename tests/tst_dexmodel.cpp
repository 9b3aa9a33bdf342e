/*
 * Checks that a default-constructed DexModel holds nothing: the header fields read zero, the map
 * list and the tables have no entries, and isEmpty() agrees.
 */
#include "dex/DexModel.h"

#include <QtTest/QtTest>

using namespace corvane;

class tst_DexModel : public QObject {
    Q_OBJECT

private slots:
    void constructedEmpty();
};

void tst_DexModel::constructedEmpty()
{
    DexModel model;
    // The header copy is 112 zero bytes.
    const HeaderItem zero{};
    QCOMPARE(model.header.magic, zero.magic);
    QCOMPARE(model.header.signature, zero.signature);
    QCOMPARE(model.header.file_size, 0u);
    QCOMPARE(model.header.map_off, 0u);
    QCOMPARE(model.header.class_defs_size, 0u);
    QCOMPARE(model.header.data_off, 0u);
    QCOMPARE(model.mapList.size, 0u);
    QVERIFY(model.mapList.items.empty());
    QVERIFY(model.strings.empty());
    QVERIFY(model.types.empty());
    QVERIFY(model.protos.empty());
    QVERIFY(model.fields.empty());
    QVERIFY(model.methods.empty());
    QVERIFY(model.classes.empty());
    QVERIFY(model.isEmpty());
}

// No application object is created, since nothing here needs one.
QTEST_APPLESS_MAIN(tst_DexModel)
#include "tst_dexmodel.moc"
