// Following the code in the window: go to definition, find usages, the
// history of jumps, and quick open, on a two-DEX app made of small fixtures,
// through the window's models.
#include "TestSupport.h"
#include "ZipSupport.h"

#include "gui/BytecodePane.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/NavigationHistory.h"
#include "gui/UsageResultsModel.h"
#include "gui/StructureDialog.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

using namespace corvane;
using namespace testsupport;

namespace {

QByteArray refsApp()
{
    return buildZip({{"classes.dex", readAll(CORVANE_FIXTURES "/refs/refs.dex")},
                     {"classes2.dex", readAll(CORVANE_FIXTURES "/refs/refs2.dex")}});
}

} // namespace

class tst_Navigation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void historyWalksBackAndForth_data();
    void historyWalksBackAndForth();
    void definitionOpensTheDefiningClass();
    void undefinedTargetsAreNamedInTheLog();
    void usagesListEveryUseAndLeadThere();
    void usagesFromTheTreeAndTheDialogs();
    void dialogsFilterTheirRows();
    void historySurvivesEveryKindOfJump();
    void quickOpenNarrowsWhileTyping();
    void anotherOpenForgetsEverything();
    void bytecodePaneFollowsTheListing();
    void bytecodePaneFollowsDamage();

private:
    // Shows the class of DEX file dex named name, as a click in the tree does.
    void show(size_t dex, const QString& name)
    {
        const ClassTreeModel& tree = window->classTree();
        const QModelIndex file = tree.index(int(dex), 0);
        for (int k = 0; k < tree.rowCount(file); ++k) {
            const QModelIndex item = tree.index(k, 0, file);
            if (item.data(ClassTreeModel::ClassNameRole).toString() == name) {
                window->findChild<QTreeView*>("fileView")->setCurrentIndex(item);
                return;
            }
        }
        QFAIL(qPrintable("no class " + name));
    }
    int rowHolding(const QString& text) const
    {
        for (int r = 0; r < window->listing().rowCount(); ++r)
            if (window->listing().RowText(r).contains(text))
                return r;
        return -1;
    }
    QString title() const { return window->listing().headerData(0, Qt::Horizontal).toString(); }
    QString currentText() const { return window->listing().RowText(int(window->here()->row)); }
    QString log() const { return window->findChild<QPlainTextEdit*>("infoView")->toPlainText(); }
    // Where the window is: "<class> | <row text>".
    QString place() const { return title() + " | " + currentText().trimmed(); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Corvane> window;
};

void tst_Navigation::init()
{
    dir = std::make_unique<QTemporaryDir>();
    writeAll(dir->filePath("app.apk"), refsApp());
    window = std::make_unique<Corvane>();
    QVERIFY(window->OpenFile(dir->filePath("app.apk")));
}

void tst_Navigation::cleanup()
{
    window.reset();
    dir.reset();
}

void tst_Navigation::historyWalksBackAndForth_data()
{
    // Steps: "leave N" (a jump from place N), "back N" / "forward N" (from place N, expecting a place or "-").
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("back and forward") << QStringList{"leave 1", "leave 2", "back 3 2", "back 2 1", "back 1 -",
                                                     "forward 1 2", "forward 2 3", "forward 3 -"};
    QTest::newRow("a new jump forgets what lay ahead") << QStringList{"leave 1", "back 2 1", "leave 1", "forward 5 -"};
    QTest::newRow("leaving one place twice keeps it once") << QStringList{"leave 1", "leave 1", "back 2 1", "back 1 -"};
}

void tst_Navigation::historyWalksBackAndForth()
{
    QFETCH(QStringList, steps);
    NavigationHistory history;
    const auto place = [](const QString& n) { return Location{0, 0, n.toUInt()}; };
    for (const QString& step : steps) {
        const QStringList words = step.split(' ');
        if (words[0] == "leave") {
            history.Leave(place(words[1]));
            continue;
        }
        const std::optional<Location> to =
            words[0] == "back" ? history.Back(place(words[1])) : history.Forward(place(words[1]));
        QVERIFY2(words[2] == "-" ? !to : to && to->row == words[2].toUInt(), qPrintable(step));
    }
}

void tst_Navigation::definitionOpensTheDefiningClass()
{
    show(0, "r.Child");
    const int call = rowHolding("this->greet();");
    QVERIFY(call >= 0);
    window->GoToDefinition(call);
    QCOMPARE(place(), QStringLiteral("r.Base | public void greet()"));
    QVERIFY(window->history().canGoBack());
    QVERIFY(window->findChild<QAction*>("actionBack")->isEnabled());
    QVERIFY(!window->findChild<QAction*>("actionForward")->isEnabled());

    // A row that names nothing leads nowhere.
    show(0, "r.Child");
    const Location before = *window->here();
    window->GoToDefinition(rowHolding("v2 = 0x1;"));
    QVERIFY(*window->here() == before);
}

void tst_Navigation::undefinedTargetsAreNamedInTheLog()
{
    show(0, "r.Child");
    window->GoToDefinition(rowHolding("v4->length();"));
    QCOMPARE(title(), QStringLiteral("r.Child"));
    QVERIFY2(log().contains("[INFO] Ljava/lang/String;->length()I is not defined in this app"), qPrintable(log()));
}

void tst_Navigation::usagesListEveryUseAndLeadThere()
{
    show(0, "r.Base");
    window->FindUsagesOfRow(rowHolding("public void greet()"));
    const UsageResultsModel& usages = window->usages();
    QCOMPARE(usages.rowCount(), 1);
    QCOMPARE(usages.index(0, UsageResultsModel::ClassColumn).data().toString(), QStringLiteral("r.Extra"));
    QCOMPARE(usages.index(0, UsageResultsModel::MethodColumn).data().toString(), QStringLiteral("call(r.Base)"));
    QCOMPARE(usages.index(0, UsageResultsModel::RowColumn).data().toString(), QStringLiteral("p1->greet();"));
    QVERIFY(window->findChild<QDockWidget*>("usagesDock")->isVisibleTo(window.get()));
    QVERIFY(window->findChild<QDockWidget*>("usagesDock")->windowTitle().contains("Lr/Base;->greet()V"));

    QCOMPARE(usages.index(0, UsageResultsModel::MethodColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("call(r.Base)"));  // whole where the column elides it

    window->GoToUsage(0);
    QCOMPARE(place(), QStringLiteral("r.Extra | p1->greet();"));
    QCOMPARE(window->here()->dex, size_t(1));
    QCOMPARE(usages.index(0, UsageResultsModel::LineColumn).data().toInt(), int(window->here()->row) + 1);

    // A string: in both DEX files, and the class line of a class.
    show(0, "r.Child");
    window->FindUsagesOfRow(rowHolding("v4 = \"hello\";"));
    QCOMPARE(window->usages().rowCount(), 3);
    // A class is used by the calls of its methods and the accesses of its fields, here its own.
    window->FindUsagesOfRow(rowHolding("class r.Child"));
    QCOMPARE(window->usages().rowCount(), 3);
}

void tst_Navigation::usagesFromTheTreeAndTheDialogs()
{
    const ClassTreeModel& tree = window->classTree();
    const QModelIndex base = tree.ClassItem(0, 0);
    QCOMPARE(base.data(ClassTreeModel::ClassNameRole).toString(), QStringLiteral("r.Base"));
    window->FindUsages(0, {TargetKind(base.data(ClassTreeModel::TargetKindRole).toInt()),
                           base.data(ClassTreeModel::TargetIndexRole).toUInt()});
    // The subclass's class line, a call of its constructor, a write of its field, new-instance,
    // new-array, check-cast, a method taking it, and the call of its method there; by kind.
    QCOMPARE(window->usages().rowCount(), 8);
    using Count = std::pair<UseKind, int>;
    QCOMPARE(window->usages().kindCounts(),
             (std::vector<Count>{{UseKind::NamesType, 3}, {UseKind::CallsMethod, 2}, {UseKind::AccessesField, 1},
                                 {UseKind::Signature, 1}, {UseKind::Supertype, 1}}));
    QCOMPARE(window->usages().index(0, UsageResultsModel::KindColumn).data().toString(),
             QStringLiteral("extends or implements"));
    auto* kinds = window->findChild<QComboBox*>("usageKinds");
    QCOMPARE(kinds->count(), 6);
    const int calls = kinds->findData(int(UseKind::CallsMethod));
    QVERIFY(kinds->itemText(calls).startsWith("call (2)"));
    kinds->setCurrentIndex(calls);
    emit kinds->activated(calls);
    QCOMPARE(window->usages().rowCount(), 2);
    QCOMPARE(window->usages().index(1, UsageResultsModel::MethodColumn).data().toString(), QStringLiteral("call(r.Base)"));

    // A method of the method dialog; the dialog follows the DEX file of the tree's item.
    show(1, "r.Extra");
    window->findChild<QAction*>("actionMethod_id_item")->trigger();
    StructureDialog* methods = window->structureDialog(StructureTableId::MethodIds);
    const QAbstractItemModel* rows = methods->table()->model();
    int greet = -1;
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->index(r, 1).data().toString() == "greet" && rows->index(r, 0).data().toString() == "r.Base")
            greet = r;
    QVERIFY(greet >= 0);
    methods->FindUsages(greet);
    QCOMPARE(window->usages().rowCount(), 1);
    QCOMPARE(window->usages().index(0, 0).data().toString(), QStringLiteral("r.Extra"));

    // The same row leads to where the first DEX file defines the method.
    methods->GoToDefinition(greet);
    QCOMPARE(title(), QStringLiteral("r.Base"));
    QVERIFY(currentText().contains("greet()"));
}

// The filter field above a dialog's table keeps the rows that hold its text
// in any column, ignoring case; the text column grows with the dialog.
void tst_Navigation::dialogsFilterTheirRows()
{
    window->findChild<QAction*>("actionType_id_item")->trigger();
    StructureDialog* types = window->structureDialog(StructureTableId::TypeIds);
    const QAbstractItemModel* shown = types->table()->model();
    const int all = shown->rowCount();
    int expected = 0;
    for (int r = 0; r < types->rows().rowCount(); ++r) {
        for (int c = 0; c < types->rows().columnCount(); ++c) {
            if (types->rows().index(r, c).data().toString().contains("r.", Qt::CaseInsensitive)) {
                ++expected;
                break;
            }
        }
    }
    types->findChild<QLineEdit*>("filterEdit")->setText("R.");
    QVERIFY(expected > 0 && expected < all);
    QCOMPARE(shown->rowCount(), expected);
    types->FindUsages(0);  // a filtered row still names its own type
    QVERIFY(window->findChild<QDockWidget*>("usagesDock")->windowTitle().contains("Lr/"));
    QVERIFY(types->table()->horizontalHeader()->stretchLastSection());
    types->findChild<QLineEdit*>("filterEdit")->clear();
    QCOMPARE(shown->rowCount(), all);
}

// Tree, definition, usage result, method box, goto-free search hit and quick
// open, walked back to the start and forward again.
void tst_Navigation::historySurvivesEveryKindOfJump()
{
    QStringList visited;
    // The open shows the first class: where the history starts.
    QCOMPARE(title(), QStringLiteral("r.Base"));
    QVERIFY(!window->history().canGoBack());
    visited << place();
    show(0, "r.Child");
    visited << place();
    show(0, "r.Base");  // tree
    visited << place();
    show(0, "r.Child");
    visited << place();
    window->GoToDefinition(rowHolding("this->greet();"));  // definition
    visited << place();
    window->FindUsagesOfRow(int(window->here()->row));
    window->GoToUsage(0);  // usage
    visited << place();
    QMetaObject::invokeMethod(window->findChild<QComboBox*>("methodCombo"), "activated", Q_ARG(int, 0));  // method box
    visited << place();
    window->findChild<QLineEdit*>("searchEdit")->setText("hello");
    window->findChild<QAction*>("actionSearch_text_right")->trigger();  // search hit
    visited << place();
    window->quickOpenList().Filter("twice");
    window->GoTo(window->quickOpenList().location(0));  // quick open
    visited << place();
    QCOMPARE(visited.last(), QStringLiteral("r.Child | public static int twice(int p1)"));

    // The row selected when leaving is where Back returns, not the row jumped to.
    for (int k = visited.size() - 2; k >= 0; --k) {
        window->Back();
        QCOMPARE(place(), visited[k]);
    }
    QVERIFY(!window->findChild<QAction*>("actionBack")->isEnabled());
    for (int k = 1; k < visited.size(); ++k) {
        window->Forward();
        QCOMPARE(place(), visited[k]);
    }

    // The mouse's back button, over the listing.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::BackButton, Qt::BackButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window->findChild<QTableView*>("disasmView")->viewport(), &press);
    QCOMPARE(place(), visited[visited.size() - 2]);
}

void tst_Navigation::quickOpenNarrowsWhileTyping()
{
    QuickOpenModel& list = window->quickOpenList();
    const auto shown = [&] {
        QStringList texts;
        for (int r = 0; r < list.rowCount(); ++r)
            texts << list.index(r, 0).data().toString();
        return texts;
    };
    list.Filter("");
    // r.Base of the second DEX file is shadowed by the first one's: listed once.
    QCOMPARE(shown().filter(QRegularExpression("^r\\.\\w+$")),
             (QStringList{"r.Base", "r.Child", "r.Extra", "r.Named"}));
    list.Filter("GREET");  // ignoring case
    QCOMPARE(shown(), QStringList{"r.Base.greet()"});
    list.Filter("child");  // the exact match first, then the rest in order
    QCOMPARE(shown().first(), QStringLiteral("r.Child"));
    QVERIFY(shown().size() > 1 && shown()[1].startsWith("r.Child."));
    list.Filter("name");
    QCOMPARE(shown().first(), QStringLiteral("r.Child.name()"));
    list.Filter("no such name");
    QCOMPARE(list.rowCount(), 0);

    list.Filter("run");
    window->GoTo(list.location(0));
    QCOMPARE(place(), QStringLiteral("r.Child | public void run()"));
}

void tst_Navigation::anotherOpenForgetsEverything()
{
    show(0, "r.Child");
    window->GoToDefinition(rowHolding("this->greet();"));
    window->FindUsagesOfRow(int(window->here()->row));
    QVERIFY(window->history().canGoBack());
    QVERIFY(window->usages().rowCount() > 0);

    QVERIFY(window->OpenFile(dir->filePath("app.apk")));
    QVERIFY(!window->history().canGoBack());
    QVERIFY(!window->history().canGoForward());
    QCOMPARE(window->usages().rowCount(), 0);
    QVERIFY(!window->findChild<QDockWidget*>("usagesDock")->isVisibleTo(window.get()));
    QCOMPARE(window->here()->dex, size_t(0));  // the new file's first class
    QCOMPARE(window->here()->classIndex, 0u);
}

// The bytecode pane, once shown, holds the class on screen as dexdump -d
// writes it; a listing row selects the instruction it shows, and an
// instruction the row that shows it, a method's head and heading alike; the
// selected line's bytes are marked in its code item below.
void tst_Navigation::bytecodePaneFollowsTheListing()
{
    show(0, "r.Child");
    const BytecodeModel& lines = window->bytecode().model();
    QCOMPARE(lines.rowCount(), 0);  // hidden: nothing disassembled
    window->findChild<QAction*>("actionBytecode")->setChecked(true);
    QVERIFY(lines.rowCount() > 0);
    auto* view = window->findChild<QTableView*>("bytecodeView");
    const auto bytecodeText = [&] { return view->currentIndex().data().toString(); };
    // A line longer than the pane is wide scrolls sideways.
    view->resize(200, 300);
    QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0);

    window->findChild<QTableView*>("disasmView")->setCurrentIndex(window->listing().index(rowHolding("this->greet();"), 0));
    QVERIFY2(bytecodeText().contains("|0000: invoke-virtual {v5}, Lr/Child;.greet:()V"), qPrintable(bytecodeText()));
    window->findChild<QTableView*>("disasmView")->setCurrentIndex(window->listing().index(rowHolding("public void run()"), 0));
    QVERIFY2(bytecodeText().contains("] r.Child.run:()V"), qPrintable(bytecodeText()));
    // Under the lines, the method's code item in hex, its header marked for the heading.
    const CodeItemHex& hex = window->bytecode().codeItem();
    QVERIFY(hex.rowCount() > 0);
    QCOMPARE(hex.marked().offset, hex.extent().header.offset);
    QCOMPARE(hex.marked().size, uint64_t(16));

    for (int r = 0; r < lines.rowCount(); ++r) {
        if (lines.index(r).data().toString().contains("iget v0")) {
            view->setCurrentIndex(lines.index(r));
            break;
        }
    }
    QCOMPARE(currentText().trimmed(), QStringLiteral("v0 = this->count;"));
    QCOMPARE(hex.marked().offset, lines.BytesAt(view->currentIndex().row()).offset);
    QCOMPARE(hex.marked().size, uint64_t(4));  // iget: two code units

    // Another class follows while the pane is shown; closing it keeps nothing new.
    show(0, "r.Base");
    QVERIFY(lines.index(0).data().toString().contains("] r.Base.<init>:()V"));
    window->findChild<QAction*>("actionBytecode")->setChecked(false);
    QVERIFY(!window->findChild<QDockWidget*>("bytecodeDock")->isVisibleTo(window.get()));
}

// Damaged code: the listing's damage rows and the pane's damaged lines lead
// to each other, and a damaged line's bytes are marked.
void tst_Navigation::bytecodePaneFollowsDamage()
{
    // Where damaged.dexdump puts the instructions of runsPast and badIndices.
    QByteArray bytes = readAll(CORVANE_FIXTURES "/bytecode/damaged.dex");
    putU16(bytes, 0x1cc + 2, 0x0018);  // const-wide: five units where one is left
    putU16(bytes, 0x194 + 2, 0xffff);  // const-string of no string
    writeAll(dir->filePath("damaged.dex"), bytes);
    QVERIFY(window->OpenFile(dir->filePath("damaged.dex")));
    window->findChild<QAction*>("actionBytecode")->setChecked(true);
    auto* listingView = window->findChild<QTableView*>("disasmView");
    auto* view = window->findChild<QTableView*>("bytecodeView");
    const BytecodeModel& lines = window->bytecode().model();
    const auto bytecodeText = [&] { return view->currentIndex().data().toString(); };
    const auto selectLine = [&](const QString& text) {
        for (int r = 0; r < lines.rowCount(); ++r) {
            if (lines.index(r).data().toString().contains(text))
                return view->setCurrentIndex(lines.index(r));
        }
        QFAIL(qPrintable("no line holds " + text));
    };

    listingView->setCurrentIndex(window->listing().index(rowHolding("instruction runs past the end of the code"), 0));
    QVERIFY2(bytecodeText().endsWith("|0001: const-wide // bad data: instruction runs past the end of the code at 0x1ce"),
             qPrintable(bytecodeText()));
    QCOMPARE(window->bytecode().codeItem().marked().offset, uint64_t(0x1ce));
    QCOMPARE(window->bytecode().codeItem().marked().size, uint64_t(2));  // the one unit left

    selectLine("const-string v0, <string?> // string@ffff // bad data: string index 0xffff");
    QCOMPARE(currentText().trimmed(), QStringLiteral("v0 = \"/* bad data: string index 0xffff */\";"));
    selectLine("const-wide // bad data: instruction runs past the end of the code");
    QCOMPARE(currentText().trimmed(), QStringLiteral("// bad data: instruction runs past the end of the code at 0x1ce"));
}

QTEST_MAIN(tst_Navigation)
#include "tst_navigation.moc"
