// What the writer records of each row, held against the text it writes:
// every class of the real and the crafted fixtures, rendered on its own,
// reads byte for byte as its listing file, and its rows' roles, addresses
// and label names agree with the lines.
#include "RowSupport.h"
#include "TestSupport.h"

#include "session/AppSession.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

class tst_Rows : public QObject {
    Q_OBJECT

private slots:
    void rowsAgreeWithTheListingFiles_data();
    void rowsAgreeWithTheListingFiles();
    void everyInstructionHasItsRows();
};

void tst_Rows::rowsAgreeWithTheListingFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("real app") << realFixture("uiatest.apk");
    QTest::newRow("real, many classes") << realFixture("settings-classes9.dex");
    QTest::newRow("every instruction group") << QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex");
    QTest::newRow("forged names and values") << QStringLiteral(CORVANE_FIXTURES "/faithful/faithful.dex");
    QTest::newRow("listing layouts") << QStringLiteral(CORVANE_FIXTURES "/listing/listing.dex");
}

void tst_Rows::rowsAgreeWithTheListingFiles()
{
    QFETCH(QString, path);
    Expected<std::unique_ptr<AppSession>> opened = AppSession::Open(path.toStdString());
    QVERIFY2(opened.ok(), opened.error().c_str());
    AppSession& app = **opened;
    QTemporaryDir dir;
    app.WriteListings(ListingPlace::InFolder(dir.path().toStdString()), RowIndex::Skip);
    for (size_t d = 0; d < app.dexCount(); ++d) {
        for (uint32_t k = 0; k < app.dex(d).model().classes.size(); ++k) {
            const RenderedClass rendered = app.RenderClass(d, k);
            const QString file = QString::fromStdString(app.dex(d).listings.paths[k]);
            QVERIFY2(readAll(file) == QByteArray::fromStdString(rendered.text), qPrintable(file));
            const std::string wrong = RowsDisagreement(rendered);
            QVERIFY2(wrong.empty(), qPrintable(file + ": " + QString::fromStdString(wrong)));
        }
    }
}

// Each instruction that writes a statement has rows with its address in its
// method, the first found by its address; every row that starts with an
// instruction's comment starts a statement.
void tst_Rows::everyInstructionHasItsRows()
{
    Expected<std::unique_ptr<AppSession>> opened =
        AppSession::Open(QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex").toStdString());
    QVERIFY(opened.ok());
    const std::optional<ClassRef> ops = (*opened)->FindClass("Lt/Ops;");
    QVERIFY(ops);
    const RenderedClass rendered = (*opened)->RenderClass(ops->dex, ops->classIndex);
    const std::vector<std::string_view> lines = linesOf(rendered.text);
    const ClassRows& rows = rendered.rows;
    int statements = 0;
    for (uint32_t r = 0; r < rows.rowCount(); ++r) {
        const bool statement = rows.role(r) == RowRole::Statement;
        const bool first = statement && !(r > 0 && rows.role(r - 1) == RowRole::Statement
                                          && rows.address(r - 1) == rows.address(r));
        const bool commented =
            startsWith(lines[r], kExtraCommentOpen) && lines[r].find("Local variable signature") == std::string_view::npos;
        QVERIFY2(!commented || first, std::string(lines[r]).c_str());
        if (!first)
            continue;
        ++statements;
        QVERIFY(rows.MethodAt(r));
        QCOMPARE(rows.RowOfAddress(r, rows.address(r)), std::optional<uint32_t>(r));
    }
    QVERIFY(statements > 100);
}

QTEST_APPLESS_MAIN(tst_Rows)
#include "tst_rows.moc"
