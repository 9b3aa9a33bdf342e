// The listing model and the structure table models on their own, without a
// window: rows read back from listing bytes, the label a goto leads to, the
// wrap-around search, and sorting that keeps empty cells last.
#include "gui/ListingDelegate.h"
#include "gui/ListingModel.h"
#include "gui/StructureTableModel.h"
#include "listing/ListingFile.h"
#include "listing/ListingSearch.h"
#include "session/AppSession.h"

#include <QtCore/QTemporaryFile>
#include <QtGui/QBrush>
#include <QtTest/QtTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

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

// The listing as the cache keeps it.
QByteArray compressedListing(const QByteArray& text)
{
    // The whole text goes in with a single Append call, and the bytes it leaves in out are what
    // the tests write to a file for Load to read back.
    ListingCompressor compressor;
    std::string out;
    compressor.Append(std::string_view(text.constData(), size_t(text.size())), out);
    return QByteArray::fromStdString(out);
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// is not a test itself: it fills a table first, and the slot of the same name without the ending
// then runs once for each row of it. The two names must therefore stay in step.
class tst_ListingModel : public QObject {
    Q_OBJECT

private slots:
    void rowsTextsColoursAndComments();
    void headingsNameTheirRows();
    void headingNamedByTyping_data();
    void headingNamedByTyping();
    void labelRowFor_data();
    void labelRowFor();
    void findWraps_data();
    void findWraps();
    void findIgnoresCase();
    void longListingsReadLikeTheWhole_data();
    void longListingsReadLikeTheWhole();
    void damagedListingLeavesWhatWasShown();
    void sortingKeepsEmptyCellsLast();
    void longRowsAreMeasuredAndPaintedInSlices();
};

void tst_ListingModel::rowsTextsColoursAndComments()
{
    ListingModel model;
    model.SetListing(kListing, "A");
    // The text after the last line break counts as a row, so the closing brace is row 19. The lone
    // carriage return behind it neither starts a row 20 nor shows in the text.
    QCOMPARE(model.rowCount(), 20);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    QCOMPARE(model.RowText(2), QStringLiteral("public class A"));
    QCOMPARE(model.RowText(4), QStringLiteral("    public void m()"));
    QCOMPARE(model.RowText(7), QStringLiteral("        if (v0 == 0)"));
    QCOMPARE(model.ExtraComment(7), QStringLiteral("if-eqz"));
    QCOMPARE(model.ExtraComment(8), QString());
    QCOMPARE(model.RowText(19), QStringLiteral("}"));
    // A row without a colour of its own would come out of this helper as a default brush, which is
    // black. That is why row 7 below is checked for an invalid value instead of being compared
    // with a colour.
    const auto colour = [&](int row) {
        return model.data(model.index(row, 0), Qt::ForegroundRole).value<QBrush>().color();
    };
    QCOMPARE(colour(0), QColor(205, 139, 0));
    QCOMPARE(colour(2), QColor(128, 139, 237));
    QVERIFY(!model.data(model.index(7, 0), Qt::ForegroundRole).isValid());

    // A carriage return inside a line vanishes from its text.
    model.SetListing("<DEF_EXTRA_COMMENT>c\rd<_DEF_EXTRA_COMMENT>    a\rb\r\nnext", "B");
    // Only the line feed splits rows here: the carriage returns between c and d and between a and
    // b leave one row, and the last row needs no line break to count.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.RowText(0), QStringLiteral("    ab"));
    QCOMPARE(model.ExtraComment(0), QStringLiteral("cd"));
    QCOMPARE(model.RowText(1), QStringLiteral("next"));

    model.Clear("Disassembled dex");
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Disassembled dex"));
}

void tst_ListingModel::headingNamedByTyping_data()
{
    QTest::addColumn<QString>("typed");
    // The number is an index into headings(), not a row: 2 is the entry for n(), which stands in
    // row 14.
    QTest::addColumn<int>("heading");  // -1: none
    QTest::newRow("a whole entry") << "    public void n()" << 2;
    QTest::newRow("part of one") << "n()" << 2;
    QTest::newRow("any case") << "VOID N" << 2;
    // All three headings contain this word, so the result also settles the order of the search:
    // entry 0, the class, wins.
    QTest::newRow("the first that holds it") << "public" << 0;
    QTest::newRow("nothing holds it") << "q()" << -1;
    // An empty string is contained in every string, so a bare substring test would answer 0 here.
    // Empty input has to count as no match.
    QTest::newRow("nothing typed") << "" << -1;
}

void tst_ListingModel::headingNamedByTyping()
{
    QFETCH(QString, typed);
    QFETCH(int, heading);
    ListingModel model;
    model.SetListing(kListing, "A");
    QCOMPARE(model.HeadingNamed(typed).value_or(-1), heading);
}

void tst_ListingModel::headingsNameTheirRows()
{
    ListingModel model;
    model.SetListing(kListing, "A");
    // The class line is a heading just like the two method lines, and the entries come in row
    // order: 2, 4, 14.
    QCOMPARE(int(model.headings().size()), 3);
    QCOMPARE(model.headings()[0].text, QStringLiteral("public class A"));
    QCOMPARE(model.headings()[0].row, 2);
    QCOMPARE(model.headings()[1].text, QStringLiteral("    public void m()"));
    QCOMPARE(model.headings()[1].row, 4);
    QCOMPARE(model.headings()[2].row, 14);
}

void tst_ListingModel::labelRowFor_data()
{
    // Which row of t.Ops jumps: the first whose text, trimmed, starts so, after a row that starts so.
    QTest::addColumn<QString>("jump");
    // An empty value does not mean that anything may come before: the test then refuses rows that
    // follow an if or a catch, so that the plain goto case does not pick up a jump belonging to
    // one of those.
    QTest::addColumn<QString>("after");
    QTest::newRow("goto") << "goto _" << QString();
    QTest::newRow("if") << "goto _" << "if (";
    QTest::newRow("switch case") << "case " << QString();
    QTest::newRow("catch") << "goto _" << "catch (";
    QTest::newRow("catch-all") << "goto _" << "catch-all";
}

// A jump leads to the row of its label in the same method, as the writer
// recorded both; a row that jumps nowhere leads nowhere.
void tst_ListingModel::labelRowFor()
{
    QFETCH(QString, jump);
    QFETCH(QString, after);
    Expected<std::unique_ptr<AppSession>> app =
        AppSession::Open(QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex").toStdString());
    QVERIFY(app.ok());
    // The class is looked up by its type descriptor, so t.Ops is written with the leading L, a
    // slash and the closing semicolon.
    const std::optional<ClassRef> ops = (*app)->FindClass("Lt/Ops;");
    QVERIFY(ops);
    const RenderedClass rendered = (*app)->RenderClass(ops->dex, ops->classIndex);
    ListingModel model;
    // The third argument is a callable that hands over the rows recorded with the text. It
    // captures rendered by reference, so rendered has to outlive the model; being declared
    // earlier, it is destroyed later.
    model.SetListing(QByteArray::fromStdString(rendered.text), "t.Ops", [&] { return rendered.rows; });

    int row = -1;
    for (int r = 1; r < model.rowCount() && row < 0; ++r) {
        const QString before = model.RowText(r - 1).trimmed();
        const bool follows = after.isEmpty() ? !before.startsWith("if (") && !before.startsWith("catch")
                                             : before.startsWith(after);
        if (model.RowText(r).trimmed().startsWith(jump) && follows)
            row = r;
    }
    QVERIFY(row >= 0);
    const QString text = model.RowText(row);
    // Takes the text from the first underscore up to the semicolon, so "goto _8;" gives "_8". The
    // label row is then expected to read the same name between four spaces and a colon.
    const QString name = text.mid(text.indexOf('_')).section(';', 0, 0);
    const std::optional<int> label = model.LabelRowFor(row);
    QVERIFY(label);
    QCOMPARE(model.RowText(*label), "    " + name + ":");
    // Finds the method a row belongs to as the last heading at or above it. Headings are in row
    // order, so the last one that passes the test is the nearest. In kListing, row 9 would give 4
    // and row 16 would give 14.
    const auto methodOf = [&](int r) {
        int head = -1;
        for (const ListingModel::Heading& heading : model.headings())
            head = heading.row <= r ? heading.row : head;
        return head;
    };
    QCOMPARE(methodOf(*label), methodOf(row));
    // Neither the method's heading nor the label row itself jumps, so both must answer with
    // nothing.
    QVERIFY(!model.LabelRowFor(methodOf(row)));
    QVERIFY(!model.LabelRowFor(*label));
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
    // Stepping back from row 0 wraps to row 3, the last of four, and then reaches the match in row
    // 2. Row 1 must not be tested, because the search ends at the first hit.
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
    // The predicate notes every row it is asked about, so the test sees the order of the search,
    // that no row is asked twice, and that an empty range asks for none.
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
    // Rows 8, 9 and 16 of kListing hold a goto. Starting at 9 finds 9 itself, starting at 17
    // passes the end and comes round to 8, and going back from 15 meets 9 first.
    QCOMPARE(model.Find("GOTO _", 0, 1).value_or(-1), 8);
    QCOMPARE(model.Find("GOTO _", 9, 1).value_or(-1), 9);
    QCOMPARE(model.Find("GOTO _", 17, 1).value_or(-1), 8);
    QCOMPARE(model.Find("goto _", 15, -1).value_or(-1), 9);
    QVERIFY(!model.Find("nowhere", 3, 1));
}

// A long listing is classed in two halves side by side; it reads as the one
// reader of listings reads it, also when a block comment spans the middle.
void tst_ListingModel::longListingsReadLikeTheWhole_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<bool>("compressed");  // kept as the cache keeps listings
    QByteArray plain;
    // Repeats the small listing until it passes 3 MiB. The number added after each copy makes the
    // copies differ, so rows taken from the wrong copy can show up.
    for (int i = 0; plain.size() < (3 << 20); ++i)
        plain += kListing + "\r\n" + QByteArray::number(i) + "\r\n";
    QTest::newRow("plain") << plain << false;
    QTest::newRow("plain, compressed") << plain << true;
    // A quarter of the plain listing, a comment that grows to the three-quarter mark, then another
    // quarter: the middle of the whole falls well inside the comment, where a reader starting
    // there sees no opening mark.
    QByteArray comment = plain.left(plain.size() / 4) + "\r\n    /*\r\n";
    while (comment.size() < plain.size() / 4 * 3)
        comment += "      element = \"inside a comment\"\r\n";
    comment += "    */\r\n" + plain.left(plain.size() / 4);
    QTest::newRow("block comment across the middle") << comment << false;
    QTest::newRow("block comment across the middle, compressed") << comment << true;
}

void tst_ListingModel::longListingsReadLikeTheWhole()
{
    QFETCH(QByteArray, listing);
    QFETCH(bool, compressed);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(compressed ? compressedListing(listing) : listing);
    // Load opens the file by name, so bytes still in this object's buffer would be missing from
    // what it reads.
    file.flush();
    ListingModel model;
    QVERIFY(model.Load(file.fileName(), "long"));
    const std::vector<ListingRow> expected = ParseListing(listing);
    QCOMPARE(model.rowCount(), int(expected.size()));
    int headings = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        QCOMPARE(int(model.Kind(r)), int(expected[size_t(r)].kind));
        headings += expected[size_t(r)].kind == RowKind::Heading;
        // Kinds are compared for every row, texts only for each 97th. One copy with its number
        // takes 21 rows, and 97 shares no factor with 21, so in the plain listing the samples
        // reach every position of the pattern.
        if (r % 97 == 0) {
            QCOMPARE(model.RowText(r), expected[size_t(r)].text);
            QCOMPARE(model.ExtraComment(r), expected[size_t(r)].extraComment);
        }
    }
    QCOMPARE(int(model.headings().size()), headings);
}

// A listing file that cannot be read (a damaged one of the cache) is refused
// with the reason, and what was shown stays as it was.
void tst_ListingModel::damagedListingLeavesWhatWasShown()
{
    ListingModel model;
    model.SetListing(kListing, "A");
    const QByteArray sound = compressedListing(kListing);
    // Two kinds of damage: the end cut off by three bytes, and the byte at index 8 replaced while
    // the length stays the same.
    for (const QByteArray& damaged : {sound.left(sound.size() - 3), sound.left(8) + "x" + sound.mid(9)}) {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(damaged);
        file.flush();
        const Expected<void> loaded = model.Load(file.fileName(), "B");
        QVERIFY(!loaded);
        QVERIFY2(QString::fromStdString(loaded.error()).startsWith(file.fileName() + ": damaged compressed listing: "),
                 loaded.error().c_str());
        // The title and the row count must still be those of the first listing, so a failed Load
        // may not change either before it knows that the bytes can be read.
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
        QCOMPARE(model.rowCount(), int(ParseListing(kListing).size()));
    }
    const Expected<void> missing = model.Load(QStringLiteral("/nonexistent/B.ulk"), "B");
    QVERIFY(!missing);
    QVERIFY2(missing.error().find("cannot read /nonexistent/B.ulk") == 0, missing.error().c_str());
}

// The Parameters column of protos is empty for a proto without parameters:
// those rows stay at the end whichever way the column is sorted.
void tst_ListingModel::sortingKeepsEmptyCellsLast()
{
    StructureTableModel rows({"key", "text"}, QFont());
    // The cells are one flat list, read two to a row: a/x, b/empty, c/z, d/empty, e/y.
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
    // Not the ascending result turned round, which would be d, b, c, e, a: only the filled cells
    // change order, while b and d stay last and keep their order.
    QCOMPARE(keys(), (QStringList{"c", "e", "a", "b", "d"}));
    // Row 3 is now b. Its empty cell gives an invalid value, not an empty string.
    QVERIFY(!sorted.index(3, 1).data().isValid());
}

// Makes the main function that runs the slots. The moc file included at the end is needed because
// a class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(tst_ListingModel)
// A row of 60,000 characters is as wide as its characters, and the slice
// painted at any scroll position is the text that stands there; rows in
// other scripts paint as the style paints them too.
void tst_ListingModel::longRowsAreMeasuredAndPaintedInSlices()
{
    QString row;
    // Each piece is a six-digit number and a space, so 8572 pieces give 60,004 characters. As
    // every number occurs once, a slice taken from the wrong place shows different digits.
    for (int k = 0; row.size() < 60000; ++k)
        row += QStringLiteral("%1 ").arg(k, 6, 10, QLatin1Char('0'));
    QTableView view;
    view.setFont(QFont(QStringLiteral("Courier New"), 10));
    view.resize(400, 200);
    ListingDelegate delegate;
    view.setItemDelegate(&delegate);
    ListingModel model;
    // The last three rows mix right-to-left text, Chinese and letters followed by a combining
    // accent, where one character does not simply take one column.
    model.SetListing("    short\r\n    " + row.toUtf8() + "\r\n    v0 = \"مرحبا بالعالم 你好\";\r\n"
                     "    v0 = \"שלום\";\r\n    v0 = \"e\xcc\x81te\xcc\x81\";\r\n", "long");
    view.setModel(&model);
    const qreal advance = QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('M'));
    const int width = view.sizeHintForIndex(model.index(1, 0)).width();
    // With four leading spaces the row has 60,008 characters, so its width must lie from 60,008 up
    // to, but not including, 60,016 advances: nothing cut off, and little room for margins.
    QVERIFY2(width >= (row.size() + 4) * advance && width < (row.size() + 12) * advance,
             qPrintable(QStringLiteral("%1 for %2 characters of %3").arg(width).arg(row.size() + 4).arg(advance)));

    // Painted at the start and scrolled far into the row, as the whole text would be.
    view.horizontalHeader()->resizeSection(0, width);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (const int scroll : {0, 250000}) {
        view.horizontalScrollBar()->setValue(scroll);
        const QImage sliced = view.viewport()->grab().toImage();
        QStyledItemDelegate plain;
        view.setItemDelegate(&plain);
        const QImage whole = view.viewport()->grab().toImage();
        // The view does not own its delegate, and plain ends with this pass of the loop, so the
        // listing delegate goes back in before that. The next pass also needs it for its first
        // picture.
        view.setItemDelegate(&delegate);
        QCOMPARE(sliced, whole);
    }
}

#include "tst_listingmodel.moc"
