// The listing model and the structure table models on their own, without a
// window: rows read back from listing bytes, the label a goto leads to, the
// wrap-around search, and sorting that keeps empty cells last.
#include "gui/ListingModel.h"
#include "gui/StructureTableModel.h"
#include "listing/ListingSearch.h"

#include <QtCore/QTemporaryFile>
#include <QtGui/QBrush>
#include <QtTest/QtTest>

using namespace corvane;

namespace {

// A method of the shape the writer makes: head, brace, labels and gotos,
// bounded by empty rows.
const QByteArray kListing = "/* Original source file: A.java */\r\n"
                            "\r\n"
                            "<DEF_CLASS>public class A\r\n"
                            "<DEF_CLASS_START>{ \r\n"
                            "<DEF_METHOD>    public void m()\r\n"
                            "    {\r\n"
                            "    _0:\r\n"
                            "<DEF_EXTRA_COMMENT>if-eqz<_DEF_EXTRA_COMMENT>        if (v0 == 0)\r\n"
                            "            goto _8;\r\n"
                            "<DEF_EXTRA_COMMENT>goto<_DEF_EXTRA_COMMENT>        goto _0;\r\n"
                            "    _8:\r\n"
                            "<DEF_EXTRA_COMMENT>return-void<_DEF_EXTRA_COMMENT>        return;\r\n"
                            "    }\r\n"
                            "\r\n"
                            "<DEF_METHOD>    public void n()\r\n"
                            "    {\r\n"
                            "        goto _8;\r\n"
                            "    }\r\n"
                            "\r\n"
                            "<DEF_CLASS_END>}\r";

} // namespace

class tst_ListingModel : public QObject {
    Q_OBJECT

private slots:
    void rowsTextsColoursAndComments();
    void headingsNameTheirRows();
    void labelRowFor_data();
    void labelRowFor();
    void findWraps_data();
    void findWraps();
    void findIgnoresCase();
    void loadReadsTheFileInPieces();
    void sortingKeepsEmptyCellsLast();
};

void tst_ListingModel::rowsTextsColoursAndComments()
{
    ListingModel model;
    model.SetListing(kListing, "A");
    QCOMPARE(model.rowCount(), 20);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    QCOMPARE(model.RowText(2), QStringLiteral("public class A"));
    QCOMPARE(model.RowText(4), QStringLiteral("    public void m()"));
    QCOMPARE(model.RowText(7), QStringLiteral("        if (v0 == 0)"));
    QCOMPARE(model.ExtraComment(7), QStringLiteral("if-eqz"));
    QCOMPARE(model.ExtraComment(8), QString());
    QCOMPARE(model.RowText(19), QStringLiteral("}"));
    const auto colour = [&](int row) {
        return model.data(model.index(row, 0), Qt::ForegroundRole).value<QBrush>().color();
    };
    QCOMPARE(colour(0), QColor(205, 139, 0));
    QCOMPARE(colour(2), QColor(128, 139, 237));
    QVERIFY(!model.data(model.index(7, 0), Qt::ForegroundRole).isValid());

    // A carriage return inside a line vanishes from its text.
    model.SetListing("<DEF_EXTRA_COMMENT>c\rd<_DEF_EXTRA_COMMENT>    a\rb\r\nnext", "B");
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.RowText(0), QStringLiteral("    ab"));
    QCOMPARE(model.ExtraComment(0), QStringLiteral("cd"));
    QCOMPARE(model.RowText(1), QStringLiteral("next"));

    model.Clear("Disassembled dex");
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Disassembled dex"));
}

void tst_ListingModel::headingsNameTheirRows()
{
    ListingModel model;
    model.SetListing(kListing, "A");
    QCOMPARE(int(model.headings().size()), 3);
    QCOMPARE(model.headings()[0].text, QStringLiteral("public class A"));
    QCOMPARE(model.headings()[0].row, 2);
    QCOMPARE(model.headings()[1].text, QStringLiteral("    public void m()"));
    QCOMPARE(model.headings()[1].row, 4);
    QCOMPARE(model.headings()[2].row, 14);
}

void tst_ListingModel::labelRowFor_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("label");  // -1: none
    QTest::newRow("goto below") << 8 << 10;
    QTest::newRow("goto above") << 9 << 6;
    QTest::newRow("no goto in the row") << 7 << -1;
    QTest::newRow("label in another method") << 16 << -1;
}

void tst_ListingModel::labelRowFor()
{
    QFETCH(int, row);
    QFETCH(int, label);
    ListingModel model;
    model.SetListing(kListing, "A");
    QCOMPARE(model.LabelRowFor(row).value_or(-1), label);
}

void tst_ListingModel::findWraps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<QList<int>>("matching");
    QTest::addColumn<QList<int>>("tested");  // in order
    QTest::addColumn<int>("found");          // -1: none

    QTest::newRow("forward from the last row around the end")
        << 10 << 9 << 1 << QList<int>{} << QList<int>{9, 0, 1, 2, 3, 4, 5, 6, 7, 8} << -1;
    QTest::newRow("backward from row 0") << 4 << 0 << -1 << QList<int>{2} << QList<int>{0, 3, 2} << 2;
    QTest::newRow("the start row itself") << 5 << 3 << 1 << QList<int>{3} << QList<int>{3} << 3;
    QTest::newRow("nothing to search") << 0 << 0 << 1 << QList<int>{} << QList<int>{} << -1;
}

void tst_ListingModel::findWraps()
{
    QFETCH(int, count);
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(QList<int>, matching);
    QFETCH(QList<int>, tested);
    QFETCH(int, found);
    QList<int> seen;
    const std::optional<int> result = FindWrapping(count, start, step, [&](int r) {
        seen << r;
        return matching.contains(r);
    });
    QCOMPARE(seen, tested);
    QCOMPARE(result.value_or(-1), found);
}

void tst_ListingModel::findIgnoresCase()
{
    ListingModel model;
    model.SetListing(kListing, "A");
    QCOMPARE(model.Find("GOTO _", 0, 1).value_or(-1), 8);
    QCOMPARE(model.Find("GOTO _", 9, 1).value_or(-1), 9);
    QCOMPARE(model.Find("GOTO _", 17, 1).value_or(-1), 8);
    QCOMPARE(model.Find("goto _", 15, -1).value_or(-1), 9);
    QVERIFY(!model.Find("nowhere", 3, 1));
}

// A file larger than one piece is read by a helper thread while its lines are
// classed; it reads as the same rows as the bytes given at once.
void tst_ListingModel::loadReadsTheFileInPieces()
{
    QByteArray big;
    for (int i = 0; big.size() < (3 << 20); ++i)
        big += kListing + "\r\n" + QByteArray::number(i) + "\r\n";
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(big);
    file.flush();
    file.seek(0);
    ListingModel loaded, given;
    loaded.Load(file, "big");
    given.SetListing(big, "big");
    QCOMPARE(loaded.rowCount(), given.rowCount());
    QCOMPARE(loaded.headings().size(), given.headings().size());
    for (int r = 0; r < given.rowCount(); r += 97) {
        QCOMPARE(loaded.RowText(r), given.RowText(r));
        QCOMPARE(loaded.ExtraComment(r), given.ExtraComment(r));
        QCOMPARE(int(loaded.Kind(r)), int(given.Kind(r)));
    }
}

// The Parameters column of protos is empty for a proto without parameters:
// those rows stay at the end whichever way the column is sorted.
void tst_ListingModel::sortingKeepsEmptyCellsLast()
{
    StructureTableModel rows({"key", "text"}, QFont());
    rows.SetRows({2, {"a", "x", "b", QString(), "c", "z", "d", QString(), "e", "y"}});
    StructureSortModel sorted;
    sorted.setSourceModel(&rows);
    const auto keys = [&] {
        QStringList out;
        for (int r = 0; r < sorted.rowCount(); ++r)
            out << sorted.index(r, 0).data().toString();
        return out;
    };
    sorted.sort(1, Qt::AscendingOrder);
    QCOMPARE(keys(), (QStringList{"a", "e", "c", "b", "d"}));
    sorted.sort(1, Qt::DescendingOrder);
    QCOMPARE(keys(), (QStringList{"c", "e", "a", "b", "d"}));
    QVERIFY(!sorted.index(3, 1).data().isValid());
}

QTEST_MAIN(tst_ListingModel)
#include "tst_listingmodel.moc"
