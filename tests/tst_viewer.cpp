#include "TestSupport.h"

#include "gui/ClassTreeModel.h"
#include "gui/ListingModel.h"
#include "gui/ListingPane.h"
#include "gui/MainWindow.h"
#include "gui/NavigationHistory.h"

#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QBrush>
#include <QtGui/QClipboard>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

using namespace testsupport;

namespace {

const QString kTranslatorDex = QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex");

} // namespace

// The listing pane in the window: what the listing model holds after a class
// is shown, and how the method box, gotos, searches and selection move in it.
class tst_Viewer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadShowsRowsColoursAndMethods();
    void methodBoxJumps();
    void methodBoxTakesTyping_data();
    void methodBoxTakesTyping();
    void methodBoxListIsBounded();
    void doubleClickFollowsGotos();
    void searchForward();
    void searchBackward();
    void searchEdgeCases();
    void selectionShowsExtraComment();
    void memberItemShowsItsRow();
    void jumpsScrollOnlyUpAndDown();
    void rowsAndReferencesCopy();
    void anotherClassKeepsTheSelectedComment();
    void anotherFileShowsItsFirstClass_data();
    void anotherFileShowsItsFirstClass();
    void dropAndCommandLineOpen();

private:
    void openAndShow(const QString& className);
    QModelIndex classItem(const QString& className) const;
    int rowOf(const QString& text) const;
    const corvane::ListingModel& listing() const { return window->listing(); }
    QString text(int row) const { return listing().RowText(row); }
    QColor colour(int row) const
    {
        return listing().data(listing().index(row, 0), Qt::ForegroundRole).value<QBrush>().color();
    }
    QString title() const { return listing().headerData(0, Qt::Horizontal).toString(); }
    QTableView* table() const { return window->findChild<QTableView*>("disasmView"); }
    QTreeView* tree() const { return window->findChild<QTreeView*>("fileView"); }
    QComboBox* combo() const { return window->findChild<QComboBox*>("methodCombo"); }
    QPlainTextEdit* log() const { return window->findChild<QPlainTextEdit*>("infoView"); }
    QString extraComment() const { return window->findChild<QLineEdit*>("extraCommentLine")->text(); }
    int currentRow() const { return table()->currentIndex().row(); }
    void select(int row) { table()->setCurrentIndex(listing().index(row, 0)); }
    void doubleClick(int row)
    {
        QMetaObject::invokeMethod(table(), "doubleClicked", Q_ARG(QModelIndex, listing().index(row, 0)));
    }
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

QModelIndex tst_Viewer::classItem(const QString& className) const
{
    const QAbstractItemModel* model = tree()->model();
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, className, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.first();
}

void tst_Viewer::openAndShow(const QString& className)
{
    const QString path = dir->filePath("translator.dex");
    if (!QFileInfo::exists(path))
        QFile::copy(kTranslatorDex, path);
    if (window->classTree().rowCount() == 0)
        QVERIFY(window->OpenFile(path));
    const QModelIndex item = classItem(className);
    QVERIFY(item.isValid());
    tree()->setCurrentIndex(item);
}

int tst_Viewer::rowOf(const QString& wanted) const
{
    for (int r = 0; r < listing().rowCount(); ++r) {
        if (text(r) == wanted)
            return r;
    }
    return -1;
}

void tst_Viewer::loadShowsRowsColoursAndMethods()
{
    openAndShow("t.Ops");
    const QByteArray bytes = readAll(dir->filePath("ulk/t.Ops.ulk"));
    // One row per line: CR LF line ends, the last line ended by CR alone.
    QCOMPARE(listing().rowCount(), int(bytes.count('\n')) + 1);
    QCOMPARE(title(), QStringLiteral("t.Ops"));
    QVERIFY(currentRow() < 0);

    const QColor heading(128, 139, 237), block(205, 139, 0), line(205, 139, 51);
    QCOMPARE(text(0), QStringLiteral("/* Original source file: Ops.java */"));
    QCOMPARE(colour(0), block);
    QVERIFY(!listing().data(listing().index(1, 0), Qt::ForegroundRole).isValid());
    QCOMPARE(text(2), QStringLiteral("public class t.Ops extends t.Base"));
    QCOMPARE(colour(2), heading);
    QCOMPARE(text(3), QStringLiteral("{ "));
    QCOMPARE(colour(rowOf("    //    Static fields")), line);
    QCOMPARE(text(listing().rowCount() - 1), QStringLiteral("}"));

    // The method box: the class line and every method head, with their rows.
    QCOMPARE(combo()->itemText(0), QStringLiteral("public class t.Ops extends t.Base"));
    QCOMPARE(combo()->count(), 1 + int(bytes.count("<DEF_METHOD>")));
    const int example = rowOf("    public static int example()");
    QVERIFY(example > 0);
    QCOMPARE(colour(example), heading);
    QVERIFY(combo()->findText("    public static int example()") >= 0);

    // A statement row shows its text; its mnemonic is its extra comment.
    const int constRow = example + 2;
    QCOMPARE(text(constRow), QStringLiteral("        v0 = 0x1;"));
    QCOMPARE(listing().ExtraComment(constRow), QStringLiteral("const/4"));
    QCOMPARE(listing().data(listing().index(constRow, 0), corvane::ListingModel::ExtraCommentRole).toString(),
             QStringLiteral("const/4"));
    QVERIFY(listing().ExtraComment(listing().rowCount() - 1).isEmpty());
}

void tst_Viewer::methodBoxJumps()
{
    openAndShow("t.Ops");
    const int index = combo()->findText("    public static int example()");
    QVERIFY(index > 0);
    QMetaObject::invokeMethod(combo(), "activated", Q_ARG(int, index));
    QCOMPARE(currentRow(), rowOf("    public static int example()"));
    QVERIFY(table()->selectionModel()->isRowSelected(currentRow(), {}));
    QMetaObject::invokeMethod(combo(), "activated", Q_ARG(int, 0));
    QCOMPARE(currentRow(), 2);
}

void tst_Viewer::methodBoxTakesTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("heading");  // empty: the listing stays where it is
    QTest::newRow("part of a name") << "xampl" << "    public static int example()";
    QTest::newRow("any case") << "EXAMPLE(" << "    public static int example()";
    QTest::newRow("a whole entry") << "    public static void gotoBack()" << "    public static void gotoBack()";
    QTest::newRow("nothing holds it") << "no such method" << "";
}

// Typing into the method box and Enter go to the entry it names, as a jump;
// the box shows the entry on screen again, at once after a jump, else once
// the focus leaves it.
void tst_Viewer::methodBoxTakesTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, heading);
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    openAndShow("t.Ops");
    const int start = currentRow();
    combo()->setFocus();
    combo()->lineEdit()->selectAll();
    QTest::keyClicks(combo()->lineEdit(), typed);
    QTest::keyClick(combo()->lineEdit(), Qt::Key_Return);
    QCOMPARE(currentRow(), heading.isEmpty() ? start : rowOf(heading));
    if (heading.isEmpty()) {
        QCOMPARE(combo()->lineEdit()->text(), typed);
        table()->setFocus();
        QTRY_COMPARE(combo()->lineEdit()->text(), combo()->itemText(combo()->currentIndex()));
        return;
    }
    QCOMPARE(combo()->lineEdit()->text(), heading);
    window->Back();
    QCOMPARE(currentRow(), std::max(start, 0));
}

// However many methods a class has, the box's lists show a screenful.
void tst_Viewer::methodBoxListIsBounded()
{
    openAndShow("t.Ops");
    QCOMPARE(combo()->maxVisibleItems(), corvane::ListingPane::kMethodBoxRows);
    QCOMPARE(combo()->completer()->maxVisibleItems(), corvane::ListingPane::kMethodBoxRows);
    QVERIFY(combo()->count() > corvane::ListingPane::kMethodBoxRows);
    combo()->showPopup();
    QAbstractItemView* list = combo()->view();
    QTRY_VERIFY(list->isVisible());
    const int rowHeight = list->sizeHintForRow(0);
    QVERIFY2(list->height() <= (corvane::ListingPane::kMethodBoxRows + 1) * rowHeight,
             qPrintable(QString::number(list->height())));
    combo()->hidePopup();
}

void tst_Viewer::doubleClickFollowsGotos()
{
    openAndShow("t.Ops");
    // Downward: example's "goto _8" to the label below it.
    const int head = rowOf("    public static int example()");
    int gotoRow = head;
    while (text(gotoRow) != "            goto _8;")
        ++gotoRow;
    doubleClick(gotoRow);
    QCOMPARE(text(currentRow()), QStringLiteral("    _8:"));
    QVERIFY(currentRow() > gotoRow);

    // Upward: gotoBack's "goto _0" to the label above it.
    const int back = rowOf("    public static void gotoBack()");
    int up = back;
    while (text(up) != "        goto _0;")
        ++up;
    doubleClick(up);
    QCOMPARE(currentRow(), back + 2);
    QCOMPARE(text(back + 2), QStringLiteral("    _0:"));

    // A row without a goto does nothing.
    doubleClick(head);
    QCOMPARE(currentRow(), back + 2);
}

void tst_Viewer::searchForward()
{
    openAndShow("t.Ops");
    // Right after a load row 0 is tested first.
    search("ORIGINAL SOURCE", true);
    QCOMPARE(currentRow(), 0);
    search("goto _", true);
    const int first = currentRow();
    QVERIFY(text(first).contains("goto _"));
    search("goto _", true);
    QVERIFY(currentRow() > first);
    // From the last row the search wraps to the first match.
    select(listing().rowCount() - 1);
    search("goto _", true);
    QCOMPARE(currentRow(), first);
    // Text only in the current row is found again after all others.
    const int unique = rowOf("    public static void namedResults(t.Ops p1)");
    select(unique);
    search("namedResults(", true);
    QCOMPARE(currentRow(), unique);
}

void tst_Viewer::searchBackward()
{
    openAndShow("t.Ops");
    // From row 0 the backward search starts at the last row.
    select(0);
    search("}", false);
    QCOMPARE(currentRow(), listing().rowCount() - 1);
    search("public static", false);
    const int r = currentRow();
    QVERIFY(text(r).contains("public static"));
    search("public static", false);
    QVERIFY(currentRow() < r);
}

void tst_Viewer::searchEdgeCases()
{
    openAndShow("t.Ops");
    // An empty text matches at once: one row down, from the last row to row 0; one row up.
    select(5);
    search("", true);
    QCOMPARE(currentRow(), 6);
    select(listing().rowCount() - 1);
    search("", true);
    QCOMPARE(currentRow(), 0);
    select(5);
    search("", false);
    QCOMPARE(currentRow(), 4);

    // Not found: the log says so, after what it said before, and the current row stays.
    select(7);
    search("no such text anywhere", true);
    QVERIFY(log()->toPlainText().endsWith("fully loaded\nText not found..."));
    QCOMPARE(currentRow(), 7);
    search("no such text anywhere", false);
    QVERIFY(log()->toPlainText().endsWith("fully loaded\nText not found...\nText not found..."));

    // Return in the search field searches forward.
    window->findChild<QLineEdit*>("searchEdit")->setText("v0 = 0x1;");
    QTest::keyClick(window->findChild<QLineEdit*>("searchEdit"), Qt::Key_Return);
    QCOMPARE(text(currentRow()), QStringLiteral("        v0 = 0x1;"));
}

void tst_Viewer::selectionShowsExtraComment()
{
    openAndShow("t.Ops");
    const int example = rowOf("    public static int example()");
    select(example + 2);
    QCOMPARE(extraComment(), QStringLiteral("const/4"));
    // A field instruction's comment names the field's type and class.
    const int fields = rowOf("    public static void fields(t.Ops p1)");
    select(fields + 2);
    QCOMPARE(extraComment(), QStringLiteral("iget: int  t.Ops"));
    // A row without a comment empties the line; the log keeps every message.
    log()->appendPlainText("[INFO] something");
    select(example);
    QVERIFY(extraComment().isEmpty());
    QVERIFY(log()->toPlainText().contains("fully loaded"));
    QVERIFY(log()->toPlainText().endsWith("[INFO] something"));
}

// A member item shows its row in its class's listing; the method box still leads to the methods.
void tst_Viewer::memberItemShowsItsRow()
{
    openAndShow("t.Ops");
    const int rows = listing().rowCount();
    const QModelIndex ops = classItem("t.Ops");
    tree()->expand(ops);
    const QModelIndex field = tree()->model()->index(0, 0, ops);
    QCOMPARE(field.data().toString(), QStringLiteral("count"));
    tree()->setCurrentIndex(field);
    QCOMPARE(listing().rowCount(), rows);
    QCOMPARE(title(), QStringLiteral("t.Ops"));
    QCOMPARE(listing().RowText(currentRow()), QStringLiteral("    public int count;"));
    const QModelIndex example = tree()->model()->match(tree()->model()->index(0, 0, ops), Qt::DisplayRole,
                                                       "example()", 1, Qt::MatchExactly).value(0);
    tree()->setCurrentIndex(example);
    QCOMPARE(listing().RowText(currentRow()), QStringLiteral("    public static int example()"));
    QMetaObject::invokeMethod(combo(), "activated", Q_ARG(int, 1));
    QVERIFY(listing().RowText(currentRow()).contains("("));
}

// A wide listing scrolled to the left edge stays there through a method box
// jump and a search hit; the method box follows the row.
void tst_Viewer::jumpsScrollOnlyUpAndDown()
{
    openAndShow("t.Ops");
    window->findChild<QSplitter*>("verSplitter")->setSizes({700, 100});
    QCoreApplication::processEvents();
    QScrollBar* across = table()->horizontalScrollBar();
    QVERIFY(across->maximum() > 0);
    QCOMPARE(across->value(), 0);
    QMetaObject::invokeMethod(combo(), "activated", Q_ARG(int, combo()->count() - 1));
    QCOMPARE(across->value(), 0);
    window->findChild<QLineEdit*>("searchEdit")->setText("t.Ops->sum");
    window->findChild<QAction*>("actionSearch_text_left")->trigger();
    QVERIFY(text(currentRow()).contains("t.Ops->sum"));
    QCOMPARE(across->value(), 0);
    QCOMPARE(combo()->currentText(), QStringLiteral("    public static void namedResults(t.Ops p1)"));
}

void tst_Viewer::rowsAndReferencesCopy()
{
    openAndShow("t.Ops");
    const int call = rowOf("    public void calls(int p1)") + 2;
    table()->selectionModel()->select(
        QItemSelection(listing().index(call, 0), listing().index(call + 2, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    auto* copy = window->findChild<QAction*>("actionCopy_rows");
    QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Copy));
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringList({text(call), text(call + 1), text(call + 2)}).join('\n'));
    QCOMPARE(window->RowReferencesText(call), QStringLiteral("Lt/Ops;->toString()Ljava/lang/String;"));
    QCOMPARE(window->RowReferencesText(rowOf("    public void calls(int p1)")), QStringLiteral("Lt/Ops;->calls(I)V"));
    QCOMPARE(window->RowReferencesText(rowOf("    {")), QString());
}

void tst_Viewer::anotherClassKeepsTheSelectedComment()
{
    openAndShow("t.Ops");
    const int example = rowOf("    public static int example()");
    select(example + 2);
    openAndShow("t.Modern");
    QCOMPARE(title(), QStringLiteral("t.Modern"));
    QCOMPARE(extraComment(), QStringLiteral("const/4"));
    // With no row selected the line is empty after a load.
    openAndShow("t.Base");
    QVERIFY(extraComment().isEmpty());
}

void tst_Viewer::anotherFileShowsItsFirstClass_data()
{
    QTest::addColumn<QString>("focus");  // the object name of the widget with the keyboard focus
    QTest::newRow("focus in the tree") << "fileView";
    QTest::newRow("focus in the listing") << "disasmView";
    QTest::newRow("focus in the search field") << "searchEdit";
}

// Another file replaces the listing with its first class, wherever the focus
// was: no row selected, no extra comment, and the log ends with the open's line.
void tst_Viewer::anotherFileShowsItsFirstClass()
{
    QFETCH(QString, focus);
    openAndShow("t.Ops");
    select(rowOf("    public static int example()") + 2);
    QCOMPARE(extraComment(), QStringLiteral("const/4"));
    window->findChild<QWidget*>(focus)->setFocus();
    QVERIFY(window->OpenFile(dir->filePath("translator.dex")));
    QCOMPARE(title(), QStringLiteral("t.Base"));
    QVERIFY(listing().rowCount() > 1);
    QCOMPARE(combo()->count(), 1 + int(readAll(dir->filePath("ulk/t.Base.ulk")).count("<DEF_METHOD>")));
    QVERIFY(currentRow() < 0);
    QVERIFY(extraComment().isEmpty());
    QCOMPARE(log()->toPlainText().count("[INFO] File "), 2);
    QVERIFY(log()->toPlainText().endsWith("translator.dex fully loaded"));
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
    QCOMPARE(window->classTree().rowCount(), 3);

    // corvane FILE opens the file at start: its listings appear beside it.
    QTemporaryDir other;
    const QString started = other.filePath("start.dex");
    QFile::copy(realFixture("settings-classes8.dex"), started);
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", other.path());  // its settings stay in the test's folder, not the user's
    env.insert("XDG_CONFIG_HOME", other.filePath("config"));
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
