#include "TestSupport.h"

#include "app/Corvane.h"

#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>

using namespace testsupport;

namespace {

const QString kTranslatorDex = QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex");

} // namespace

class tst_Viewer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadShowsRowsColoursAndMethods();
    void methodBoxJumps();
    void doubleClickFollowsGotos();
    void searchForward();
    void searchBackward();
    void searchEdgeCases();
    void selectionShowsExtraComment();
    void fieldItemLeavesTheListing();
    void anotherClassKeepsTheSelectedComment();
    void dropAndCommandLineOpen();

private:
    void openAndShow(const QString& className);
    int rowOf(const QString& text) const;
    QTableWidget* table() const { return window->findChild<QTableWidget*>("disasmView"); }
    QTreeWidget* tree() const { return window->findChild<QTreeWidget*>("fileView"); }
    QComboBox* combo() const { return window->findChild<QComboBox*>("methodCombo"); }
    QPlainTextEdit* log() const { return window->findChild<QPlainTextEdit*>("infoView"); }
    void search(const QString& text, bool forward)
    {
        window->findChild<QLineEdit*>("searchEdit")->setText(text);
        window->findChild<QAction*>(forward ? "actionSearch_text_right" : "actionSearch_text_left")->trigger();
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Corvane> window;
};

void tst_Viewer::init()
{
    dir = std::make_unique<QTemporaryDir>();
    window = std::make_unique<Corvane>();
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void tst_Viewer::cleanup()
{
    window.reset();
    dir.reset();
}

void tst_Viewer::openAndShow(const QString& className)
{
    const QString path = dir->filePath("translator.dex");
    if (!QFileInfo::exists(path))
        QFile::copy(kTranslatorDex, path);
    if (tree()->topLevelItemCount() == 0)
        QVERIFY(window->OpenFile(path));
    const auto found = tree()->findItems(className, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    tree()->setCurrentItem(found.first());
}

int tst_Viewer::rowOf(const QString& text) const
{
    for (int r = 0; r < table()->rowCount(); ++r) {
        if (table()->item(r, 0)->text() == text)
            return r;
    }
    return -1;
}

void tst_Viewer::loadShowsRowsColoursAndMethods()
{
    openAndShow("t.Ops");
    const QByteArray listing = readAll(dir->filePath("ulk/t.Ops.ulk"));
    // One row per line: CR LF line ends, the last line ended by CR alone.
    QCOMPARE(table()->rowCount(), int(listing.count('\n')) + 1);
    QCOMPARE(window->rowExtraComments().size(), table()->rowCount());
    QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("t.Ops"));
    QVERIFY(table()->currentRow() < 0);

    const QColor heading(128, 139, 237), block(205, 139, 0), line(205, 139, 51);
    QCOMPARE(table()->item(0, 0)->text(), QStringLiteral("/* Original source file: Ops.java */"));
    QCOMPARE(table()->item(0, 0)->foreground().color(), block);
    QVERIFY(table()->item(1, 0)->foreground().style() == Qt::NoBrush);
    QCOMPARE(table()->item(2, 0)->text(), QStringLiteral("public class t.Ops extends t.Base"));
    QCOMPARE(table()->item(2, 0)->foreground().color(), heading);
    QCOMPARE(table()->item(3, 0)->text(), QStringLiteral("{ "));
    const int staticHeading = rowOf("    //    Static fields");
    QCOMPARE(table()->item(staticHeading, 0)->foreground().color(), line);
    QCOMPARE(table()->item(table()->rowCount() - 1, 0)->text(), QStringLiteral("}"));

    // The method box: the class line and every method head, with their rows.
    QCOMPARE(combo()->itemText(0), QStringLiteral("public class t.Ops extends t.Base"));
    QCOMPARE(combo()->count(), 1 + int(listing.count("<DEF_METHOD>")));
    const int example = rowOf("    public static int example()");
    QVERIFY(example > 0);
    QCOMPARE(table()->item(example, 0)->foreground().color(), heading);
    QCOMPARE(combo()->findText("    public static int example()") >= 0, true);

    // A statement row shows its text; its mnemonic is its extra comment.
    const int constRow = example + 2;
    QCOMPARE(table()->item(constRow, 0)->text(), QStringLiteral("        v0 = 0x1;"));
    QCOMPARE(window->rowExtraComments().at(constRow), QStringLiteral("const/4"));
    QVERIFY(window->rowExtraComments().last().isEmpty());
}

void tst_Viewer::methodBoxJumps()
{
    openAndShow("t.Ops");
    const int index = combo()->findText("    public static int example()");
    QVERIFY(index > 0);
    QMetaObject::invokeMethod(combo(), "activated", Q_ARG(int, index));
    QCOMPARE(table()->currentRow(), rowOf("    public static int example()"));
    QVERIFY(table()->selectionModel()->isRowSelected(table()->currentRow(), {}));
    QMetaObject::invokeMethod(combo(), "activated", Q_ARG(int, 0));
    QCOMPARE(table()->currentRow(), 2);
}

void tst_Viewer::doubleClickFollowsGotos()
{
    openAndShow("t.Ops");
    // Downward: example's "goto _8" to the label below it.
    const int head = rowOf("    public static int example()");
    int gotoRow = head;
    while (table()->item(gotoRow, 0)->text() != "            goto _8;")
        ++gotoRow;
    QMetaObject::invokeMethod(table(), "cellDoubleClicked", Q_ARG(int, gotoRow), Q_ARG(int, 0));
    QCOMPARE(table()->item(table()->currentRow(), 0)->text(), QStringLiteral("    _8:"));
    QVERIFY(table()->currentRow() > gotoRow);

    // Upward: gotoBack's "goto _0" to the label above it.
    const int back = rowOf("    public static void gotoBack()");
    int up = back;
    while (table()->item(up, 0)->text() != "        goto _0;")
        ++up;
    QMetaObject::invokeMethod(table(), "cellDoubleClicked", Q_ARG(int, up), Q_ARG(int, 0));
    QCOMPARE(table()->currentRow(), back + 2);
    QCOMPARE(table()->item(back + 2, 0)->text(), QStringLiteral("    _0:"));

    // A row without a goto does nothing.
    QMetaObject::invokeMethod(table(), "cellDoubleClicked", Q_ARG(int, head), Q_ARG(int, 0));
    QCOMPARE(table()->currentRow(), back + 2);
}

void tst_Viewer::searchForward()
{
    openAndShow("t.Ops");
    // Right after a load row 0 is tested first.
    search("ORIGINAL SOURCE", true);
    QCOMPARE(table()->currentRow(), 0);
    search("goto _", true);
    const int first = table()->currentRow();
    QVERIFY(table()->item(first, 0)->text().contains("goto _"));
    search("goto _", true);
    QVERIFY(table()->currentRow() > first);
    // From the last row the search wraps to the first match.
    table()->setCurrentCell(table()->rowCount() - 1, 0);
    search("goto _", true);
    QCOMPARE(table()->currentRow(), first);
    // Text only in the current row is found again after all others.
    const int unique = rowOf("    public static void namedResults(t.Ops p1)");
    table()->setCurrentCell(unique, 0);
    search("namedResults(", true);
    QCOMPARE(table()->currentRow(), unique);
}

void tst_Viewer::searchBackward()
{
    openAndShow("t.Ops");
    // From row 0 the backward search starts at the last row.
    table()->setCurrentCell(0, 0);
    search("}", false);
    QCOMPARE(table()->currentRow(), table()->rowCount() - 1);
    search("public static", false);
    const int r = table()->currentRow();
    QVERIFY(table()->item(r, 0)->text().contains("public static"));
    search("public static", false);
    QVERIFY(table()->currentRow() < r);
}

void tst_Viewer::searchEdgeCases()
{
    openAndShow("t.Ops");
    // An empty text matches at once: one row down, from the last row to row 0; one row up.
    table()->setCurrentCell(5, 0);
    search("", true);
    QCOMPARE(table()->currentRow(), 6);
    table()->setCurrentCell(table()->rowCount() - 1, 0);
    search("", true);
    QCOMPARE(table()->currentRow(), 0);
    table()->setCurrentCell(5, 0);
    search("", false);
    QCOMPARE(table()->currentRow(), 4);

    // Not found: the log says so and the current row stays.
    table()->setCurrentCell(7, 0);
    search("no such text anywhere", true);
    QCOMPARE(log()->toPlainText(), QStringLiteral("Text not found..."));
    QCOMPARE(table()->currentRow(), 7);
    search("no such text anywhere", false);
    QCOMPARE(log()->toPlainText(), QStringLiteral("Text not found..."));

    // Return in the search field searches forward.
    window->findChild<QLineEdit*>("searchEdit")->setText("v0 = 0x1;");
    QTest::keyClick(window->findChild<QLineEdit*>("searchEdit"), Qt::Key_Return);
    QCOMPARE(table()->item(table()->currentRow(), 0)->text(), QStringLiteral("        v0 = 0x1;"));
}

void tst_Viewer::selectionShowsExtraComment()
{
    openAndShow("t.Ops");
    const int example = rowOf("    public static int example()");
    table()->setCurrentCell(example + 2, 0);
    QCOMPARE(log()->toPlainText(), QStringLiteral("const/4"));
    // A field instruction's comment names the field's type and class.
    const int fields = rowOf("    public static void fields(t.Ops p1)");
    table()->setCurrentCell(fields + 2, 0);
    QCOMPARE(log()->toPlainText(), QStringLiteral("iget: int  t.Ops"));
    // A row without a comment empties the log, whatever it showed.
    log()->appendPlainText("[INFO] something");
    table()->setCurrentCell(example, 0);
    QVERIFY(log()->toPlainText().isEmpty());
}

void tst_Viewer::fieldItemLeavesTheListing()
{
    openAndShow("t.Ops");
    const int rows = table()->rowCount();
    log()->appendPlainText("something");
    QTreeWidgetItem* ops = tree()->findItems("t.Ops", Qt::MatchExactly).first();
    tree()->expandItem(ops);
    QVERIFY(ops->child(0));
    tree()->setCurrentItem(ops->child(0));  // a field
    QCOMPARE(table()->rowCount(), rows);
    QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("t.Ops"));
    QVERIFY(log()->toPlainText().isEmpty());
    // The method box stays, but its entries lead nowhere now.
    const int current = table()->currentRow();
    QMetaObject::invokeMethod(combo(), "activated", Q_ARG(int, 1));
    QCOMPARE(table()->currentRow(), current);
}

void tst_Viewer::anotherClassKeepsTheSelectedComment()
{
    openAndShow("t.Ops");
    const int example = rowOf("    public static int example()");
    table()->setCurrentCell(example + 2, 0);
    openAndShow("t.Modern");
    QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("t.Modern"));
    QCOMPARE(log()->toPlainText(), QStringLiteral("const/4"));
    // With no row selected the log is empty after a load.
    openAndShow("t.Base");
    QVERIFY(log()->toPlainText().isEmpty());
}

void tst_Viewer::dropAndCommandLineOpen()
{
    const QString path = dir->filePath("dropped.dex");
    QFile::copy(realFixture("settings-classes7.dex"), path);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QVERIFY(window->isFileLoaded());
    QCOMPARE(tree()->topLevelItemCount(), 3);

    // corvane FILE opens the file at start: its listings appear beside it.
    QTemporaryDir other;
    const QString started = other.filePath("start.dex");
    QFile::copy(realFixture("settings-classes8.dex"), started);
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(CORVANE_APP_BINARY), {started});
    QVERIFY(app.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(QDir(other.filePath("ulk")).entryList(QDir::Files).size(), 2, 20000);
    app.kill();
    app.waitForFinished();
}

QTEST_MAIN(tst_Viewer)
#include "tst_viewer.moc"
