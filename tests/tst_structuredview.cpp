// The structured view of a class in the window (View > Structured code):
// the rows of a listing file matched with the structured rows both ways,
// and every way of reaching a row (a toggle, a definition, a usage, the
// history, a comment, the bytecode pane) landing on the row that shows it;
// the keywords its rows show in colour.
#include "DexSupport.h"
#include "TestSupport.h"
#include "ZipSupport.h"

#include "gui/BlockKeywords.h"
#include "gui/BytecodePane.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/NoteActions.h"
#include "gui/UsageResultsModel.h"
#include "listing/ClassRendering.h"
#include "listing/ViewRows.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

using namespace corvane;
using namespace testsupport;

namespace {

// Runs a real window, or the class renderer on its own, over dex fixtures and checks that
// structured and plain rows lead to each other. A window test copies or builds its file in a
// temporary folder, opens it, and switches view through the menu action. It then picks rows by
// their text and reads back the text of the row that ended up selected. The folder, the window and
// the next comment to give are members shared by the helpers, so a file has to be open before any
// row helper is used. The keyword test needs no window and works on single row strings.
const QString kFlow = QStringLiteral(CORVANE_FIXTURES "/structure/structure.dex");

} // namespace

class tst_StructuredView : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void rowsMatchBothWays_data();
    void rowsMatchBothWays();
    void toggleKeepsThePlace_data();
    void toggleKeepsThePlace();
    void jumpsLandOnStructuredRows();
    void usageOfACatchLandsOnItsCatch();
    void commentsStandOnTheSameInstruction();
    void bytecodePaneFollowsStructuredRows();
    void blockKeywords_data();
    void blockKeywords();

private:
    // Opens a throwaway copy, so anything written beside the opened file stays away from the
    // fixtures. A failed check returns from this helper only; Qt Test marks the test failed but
    // the caller runs on.
    void open(const QString& fixture, const QString& name)
    {
        dir = std::make_unique<QTemporaryDir>();
        const QString path = dir->filePath(name);
        QVERIFY(QFile::copy(fixture, path));
        window = std::make_unique<Corvane>();
        // The callbacks answer in place of dialogs, which would block an unattended run. The
        // second one captures this and reads the member when it is called, so a test sets comment
        // first and then asks for the note.
        window->notes().setQuestions([](const QString&, const QString&) { return std::optional<QString>(); },
                                     [this](const QString&, const QString&) { return std::optional<QString>(comment); },
                                     [](const QStringList&) { return std::optional<int>(0); },
                                     [](const QString&, NoteActions::FileUse) { return QString(); });
        QVERIFY(window->OpenFile(path));
    }
    // setChecked signals only on a change of state, so asking for the view already shown does
    // nothing. The action is found by its object name, which has to stay the same in the window.
    void structured(bool on) { window->findChild<QAction*>("actionStructured_code")->setChecked(on); }
    QTableView* listingView() const { return window->findChild<QTableView*>("disasmView"); }
    // Gives the first row containing the text, or -1. It reads the view now shown, so a row number
    // found before a toggle must not be used after it.
    int rowHolding(const QString& text) const
    {
        for (int r = 0; r < window->listing().rowCount(); ++r)
            if (window->listing().RowText(r).contains(text))
                return r;
        return -1;
    }
    void select(const QString& text)
    {
        const int row = rowHolding(text);
        QVERIFY2(row >= 0, qPrintable("no row holds " + text));
        // Moving the current index goes through the view's selection model, the same way a click
        // or an arrow key does, so the window reacts as it would to a user.
        listingView()->setCurrentIndex(window->listing().index(row, 0));
    }
    int selectedRow() const { return listingView()->currentIndex().row(); }
    // Trimmed because nesting indents the same statement differently in the two views.
    QString selectedText() const { return window->listing().RowText(selectedRow()).trimmed(); }
    QString title() const { return window->listing().headerData(0, Qt::Horizontal).toString(); }

    // Declared before the window so that it is destroyed after it, the same order cleanup() uses.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Corvane> window;
    QString comment;
};

// Qt Test calls this after every test function and every data row, failed ones included.
void tst_StructuredView::cleanup()
{
    // The window goes before the folder holding its file. The settings are cleared last, because
    // the chosen view carries over to the next window and would otherwise decide how the next test
    // starts.
    window.reset();
    dir.reset();
    ForgetWindowSettings();
}

void tst_StructuredView::rowsMatchBothWays_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("structure fixture") << kFlow;
    QTest::newRow("uiatest") << realFixture(QStringLiteral("uiatest-classes.dex"));
    QTest::newRow("settings, classes2") << realFixture(QStringLiteral("settings-classes2.dex"));
}

// Every structured row that shows an instruction stands for the file's row of
// that instruction in the same method, and that row for it again; every
// definition (class line, field, method head) for the same definition.
void tst_StructuredView::rowsMatchBothWays()
{
    QFETCH(QString, path);
    const LoadedBytes loaded(readAll(path));
    QVERIFY(loaded.ok());
    const Names names(loaded.model());
    uint64_t statements = 0;
    for (uint32_t k = 0; k < loaded.model().classes.size(); ++k) {
        const RenderedClass plain = RenderClass(loaded.view(), names, k);
        const RenderedClass shown = RenderClass(loaded.view(), names, k, MethodBodies::Structured);
        const ClassRows& file = plain.rows;
        const ClassRows& rows = shown.rows;
        // Built from the file's rows first and the structured rows second: ShownRow goes from file
        // to structured, FileRow from structured to file.
        const ViewRows matched(file, rows);
        // Definitions are paired by position below, so both renderings must list the same number
        // in the same order.
        QCOMPARE(file.definitions.size(), rows.definitions.size());
        for (size_t d = 0; d < file.definitions.size(); ++d) {
            QCOMPARE(matched.ShownRow(file.definitions[d].row), rows.definitions[d].row);
            QCOMPARE(matched.FileRow(rows.definitions[d].row), file.definitions[d].row);
        }
        for (uint32_t s = 0; s < rows.rowCount(); ++s) {
            // Even rows without an instruction, such as an else, must map to a real file row;
            // there is no value for "none".
            QVERIFY(matched.FileRow(s) < file.rowCount());
            if (rows.role(s) != RowRole::Statement || rows.address(s) == kNoCodeAddress)
                continue;
            const uint32_t p = matched.FileRow(s);
            QCOMPARE(file.MethodAt(p), rows.MethodAt(s));
            QCOMPARE(file.address(p), rows.address(s));
            QCOMPARE(file.role(p), RowRole::Statement);
            // The way back is compared by address and not by row number, which leaves room for
            // several structured rows showing one instruction.
            const uint32_t back = matched.ShownRow(p);
            QCOMPARE(rows.address(back), rows.address(s));
            ++statements;
        }
        for (uint32_t p = 0; p < file.rowCount(); ++p)
            QVERIFY(matched.ShownRow(p) < rows.rowCount());
    }
    // Guards against a pass with nothing compared, as when no structured row carries an address.
    QVERIFY(statements > 0);
}

void tst_StructuredView::toggleKeepsThePlace_data()
{
    // A row selected in one view, and the row selected in the other.
    QTest::addColumn<bool>("fromStructured");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("other");
    QTest::newRow("a method head") << false << "public static int loop(int p1)" << "public static int loop(int p1)";
    QTest::newRow("a statement") << false << "v0 = v0 + v1;" << "v0 = v0 + v1;";
    // The expected text is only a prefix, since the plain row goes on differently after the test.
    QTest::newRow("a loop's test") << true << "if (v1 == v2) break;" << "if (v1 == v2)";
    QTest::newRow("a do-while's test") << true << "} while (p1 > 0);" << "if (p1 > 0)";
    // An else has no instruction of its own, so it borrows the place of the test that follows it.
    QTest::newRow("an else: the test after it") << true << "} else {" << "if (p1 < 0)";
    QTest::newRow("a case: its first statement") << true << "case 0x1:" << "v0 = 0xA;";
    QTest::newRow("the class line") << true << "public class s.Flow" << "public class s.Flow";
}

// Structured code on and off: the row that shows what the selected row
// showed is selected, and off and on again leads back to the row.
void tst_StructuredView::toggleKeepsThePlace()
{
    QFETCH(bool, fromStructured);
    QFETCH(QString, selected);
    QFETCH(QString, other);
    open(kFlow, QStringLiteral("structure.dex"));
    structured(fromStructured);
    select(selected);
    const int start = selectedRow();
    const std::optional<Location> here = window->here();
    QVERIFY(here);
    structured(!fromStructured);
    QVERIFY2(selectedText().startsWith(other), qPrintable(selectedText()));
    // The location counts in rows of the listing file whichever view is shown, so a toggle must
    // leave it unchanged although the selected row number may differ.
    QCOMPARE(window->here()->row, here->row);  // the same row of the listing file
    structured(fromStructured);
    // Checked only where both views show the same text. An else, for one, stands at the test after
    // it, so the way back may end on that test instead.
    if (selected == other)
        QCOMPARE(selectedRow(), start);
    // The next window starts the way this one was left.
    const QString shown = window->listing().RowText(0) + window->listing().RowText(window->listing().rowCount() / 2);
    // The new window is constructed before the assignment destroys the old one, so a setting read
    // in the constructor must have been stored at the toggle, not at closing.
    window = std::make_unique<Corvane>();
    QVERIFY(window->OpenFile(dir->filePath(QStringLiteral("structure.dex"))));
    QCOMPARE(window->findChild<QAction*>("actionStructured_code")->isChecked(), fromStructured);
    QCOMPARE(window->listing().RowText(0) + window->listing().RowText(window->listing().rowCount() / 2), shown);
    // Searching reads the text shown.
    QCOMPARE(window->listing().Find(QStringLiteral("} while ("), 0, 1).has_value(), fromStructured);
}

// A definition, the usages and the history, in the structured view.
void tst_StructuredView::jumpsLandOnStructuredRows()
{
    // Built by hand instead of with open(), because the classes are spread over two dex files that
    // have to sit in one archive.
    dir = std::make_unique<QTemporaryDir>();
    writeAll(dir->filePath("refs.apk"), buildZip({{"classes.dex", readAll(CORVANE_FIXTURES "/refs/refs.dex")},
                                                  {"classes2.dex", readAll(CORVANE_FIXTURES "/refs/refs2.dex")}}));
    window = std::make_unique<Corvane>();
    QVERIFY(window->OpenFile(dir->filePath("refs.apk")));
    structured(true);
    const ClassTreeModel& tree = window->classTree();
    const QModelIndex file = tree.index(0, 0);
    for (int k = 0; k < tree.rowCount(file); ++k) {
        const QModelIndex item = tree.index(k, 0, file);
        if (item.data(ClassTreeModel::ClassNameRole).toString() == QStringLiteral("r.Child"))
            window->findChild<QTreeView*>("fileView")->setCurrentIndex(item);
    }
    // Also proves that the loop above found the class; it selects nothing if the name is missing.
    QCOMPARE(title(), QStringLiteral("r.Child"));
    select(QStringLiteral("this->greet();"));
    const QString from = selectedText();
    // The call is made on this in r.Child but the method is defined in r.Base, so the jump has to
    // change class as well as row.
    window->GoToDefinition(selectedRow());
    QCOMPARE(title(), QStringLiteral("r.Base"));
    QCOMPARE(selectedText(), QStringLiteral("public void greet()"));
    window->FindUsagesOfRow(selectedRow());
    QVERIFY(window->usages().rowCount() > 0);
    for (int u = 0; u < window->usages().rowCount(); ++u) {
        const QString used = window->usages().index(u, UsageResultsModel::RowColumn).data().toString();
        window->GoToUsage(u);
        QCOMPARE(selectedText(), used);
    }
    // One step back for each jump: three usages take three steps, ending on the definition the
    // search began from. The search itself must add no step, and the Back after the loop undoes
    // GoToDefinition.
    for (int u = 0; u < window->usages().rowCount(); ++u)
        window->Back();
    QCOMPARE(title(), QStringLiteral("r.Base"));
    QCOMPARE(selectedText(), QStringLiteral("public void greet()"));
    window->Back();
    QCOMPARE(title(), QStringLiteral("r.Child"));
    QCOMPARE(selectedText(), from);
}

// A usage recorded on the file's catch row lands on the structured catch of
// the same try, though its body moved.
void tst_StructuredView::usageOfACatchLandsOnItsCatch()
{
    open(kFlow, QStringLiteral("structure.dex"));
    structured(true);
    select(QStringLiteral("catch (java.lang.ArithmeticException) {"));
    window->FindUsagesOfRow(selectedRow());
    const UsageResultsModel& usages = window->usages();
    QCOMPARE(usages.rowCount(), 6);  // guarded, recovered, withFinally, farHandler and sharedHandler (twice) catch it
    for (int u = 0; u < usages.rowCount(); ++u) {
        window->GoToUsage(u);
        QCOMPARE(selectedText(), QStringLiteral("catch (java.lang.ArithmeticException) {"));
        // All these catch rows read alike, so the method is what tells them apart. Both sides are
        // cut at the first parenthesis and the combo text is reduced to its last word: "int
        // guarded(int p1)" would give "guarded".
        QCOMPARE(usages.index(u, UsageResultsModel::MethodColumn).data().toString().section('(', 0, 0),
                 window->findChild<QComboBox*>("methodCombo")->currentText().section('(', 0, 0).section(' ', -1));
    }
}

// A comment made in one view shows in the other on the row of the same instruction.
void tst_StructuredView::commentsStandOnTheSameInstruction()
{
    open(kFlow, QStringLiteral("structure.dex"));
    structured(true);
    comment = QStringLiteral("leaves the loop");
    window->notes().CommentOnRow(rowHolding(QStringLiteral("if (v1 == v2) break;")));
    comment = QStringLiteral("seven");
    window->notes().CommentOnRow(rowHolding(QStringLiteral("v2 = 0x7;")));
    // Finds the row carrying a comment in the view now shown; an empty string means that no row
    // shows it.
    const auto commented = [this](const QString& text) {
        for (int r = 0; r < window->listing().rowCount(); ++r) {
            if (window->listing().index(r, 0).data(ListingModel::UserCommentRole).toString() == text)
                return window->listing().RowText(r).trimmed();
        }
        return QString();
    };
    QCOMPARE(commented(QStringLiteral("leaves the loop")), QStringLiteral("if (v1 == v2) break;"));
    // An else shows no instruction of its own: nothing to stand on.
    comment = QStringLiteral("otherwise");
    window->notes().CommentOnRow(rowHolding(QStringLiteral("} else {")));
    QCOMPARE(commented(QStringLiteral("otherwise")), QString());
    // Still the two earlier comments: the one on the else must not be stored either, not merely
    // left undisplayed.
    QCOMPARE(window->notes().notes().project().comments.size(), size_t(2));
    structured(false);
    QVERIFY2(commented(QStringLiteral("leaves the loop")).startsWith(QStringLiteral("if (v1 == v2)")),
             qPrintable(commented(QStringLiteral("leaves the loop"))));
    QCOMPARE(commented(QStringLiteral("seven")), QStringLiteral("v2 = 0x7;"));
    // Now the other direction, from the plain view to the structured one.
    comment = QStringLiteral("the sum");
    window->notes().CommentOnRow(rowHolding(QStringLiteral("v0 = v0 + v1;")));
    structured(true);
    QCOMPARE(commented(QStringLiteral("the sum")), QStringLiteral("v0 = v0 + v1;"));
    QCOMPARE(commented(QStringLiteral("seven")), QStringLiteral("v2 = 0x7;"));
}

// Selecting a structured row selects its instruction's bytecode, and the other way round.
void tst_StructuredView::bytecodePaneFollowsStructuredRows()
{
    open(kFlow, QStringLiteral("structure.dex"));
    structured(true);
    window->findChild<QAction*>("actionBytecode")->setChecked(true);
    auto* view = window->findChild<QTableView*>("bytecodeView");
    const BytecodeModel& lines = window->bytecode().model();
    select(QStringLiteral("if (v1 == v2) break;"));
    QVERIFY2(view->currentIndex().data().toString().contains(QStringLiteral("if-eq v1, v2")),
             qPrintable(view->currentIndex().data().toString()));
    select(QStringLiteral("} while (p1 > 0);"));
    QVERIFY2(view->currentIndex().data().toString().contains(QStringLiteral("if-gtz")),
             qPrintable(view->currentIndex().data().toString()));
    // The reverse way: picking the bytecode line must move the listing. If no line matched, the
    // selection would stay on the loop's test and the comparison below would fail.
    for (int r = 0; r < lines.rowCount(); ++r) {
        if (lines.index(r).data().toString().contains(QStringLiteral("add-int/2addr v0, v1"))) {
            view->setCurrentIndex(lines.index(r));
            break;
        }
    }
    QCOMPARE(selectedText(), QStringLiteral("v0 = v0 + v1;"));
}

void tst_StructuredView::blockKeywords_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("keywords");
    QTest::newRow("an else") << "        } else {" << QStringList{"else"};
    QTest::newRow("an else if") << "        } else if (p1 > 0) {" << QStringList{"else", "if"};
    QTest::newRow("a loop's exit") << "    if (v1 == v2) break;" << QStringList{"if", "break"};
    QTest::newRow("a jump") << "    if (p1 == 0) goto _8;" << QStringList{"if", "goto"};
    QTest::newRow("a do-while's test") << "    } while (p1 > 0);" << QStringList{"while"};
    // The call puts parentheses inside the test, so the test ends at the matching one and not at
    // the first; only then is continue found.
    QTest::newRow("a test calling") << "    if (this->a(v0) != 0) continue;" << QStringList{"if", "continue"};
    QTest::newRow("a case") << "            case 0x1:" << QStringList{"case"};
    QTest::newRow("a default") << "            default:" << QStringList{"default"};
    QTest::newRow("a case that jumps") << "            case 0x1: goto _c;" << QStringList{"case", "goto"};
    QTest::newRow("a catch-all") << "        catch-all {" << QStringList{"catch-all"};
    QTest::newRow("a catch") << "        catch (java.lang.Exception) {" << QStringList{"catch"};
    QTest::newRow("a try") << "        try {" << QStringList{"try"};
    QTest::newRow("a statement") << "        v0 = 0x1;" << QStringList{};
    // A block word counts by what follows it: before an assignment, or a dot as in the next case,
    // it is a name.
    QTest::newRow("a local that reads like one") << "        do = 0x1;" << QStringList{};
    QTest::newRow("a class that reads like one") << "        case.run();" << QStringList{};
    // Only the if is expected. The quoted text holds a parenthesis and a break, and neither that
    // break nor the one after the test is reported.
    QTest::newRow("a string after a test") << "    if (v0 == \") break\") break;" << QStringList{"if"};
    QTest::newRow("a word within") << "        v0 = \"if (x) break;\";" << QStringList{};
}

void tst_StructuredView::blockKeywords()
{
    QFETCH(QString, row);
    QFETCH(QStringList, keywords);
    QStringList found;
    // Offsets are into the whole row, indentation included. Comparing the lists checks order and
    // extent, so a span one character too long fails.
    for (const TextSpan& span : BlockKeywords(row))
        found << row.mid(span.start, span.length);
    QCOMPARE(found, keywords);
}

QTEST_MAIN(tst_StructuredView)
#include "tst_structuredview.moc"
