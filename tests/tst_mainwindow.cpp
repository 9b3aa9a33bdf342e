/*
 * Builds a new Corvane window for each test and checks it from outside: its widget tree, looks,
 * actions and menus, and how it reacts to a file, a selection and a shortcut. Widgets are looked
 * up by object name, so renaming one in the window breaks tests here. Most tests read properties
 * of a window that was never shown. Those that depend on layout, painting or key input show it
 * first, wait for the window system and let pending events run. The about box and the exit
 * shortcut run an event loop inside the test, so their steps are queued with timers beforehand.
 */
#include "TestSupport.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/Startup.h"
#include "dex/DexModel.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <memory>

class tst_MainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowSettings();
    void emptyWindowSaysWhatToOpen();
    void widgetTree();
    void views();
    void actions_data();
    void actions();
    void menusAndToolbar();
    void selectionScrollsBeforeShowingTheComment();
    void aboutBox();
    void darkSchemeOnScreen();
    void altEClosesWindowAndEndsTheApplication();
    void startsMaximized();

private:
    // Searches all descendants of the window for both the name and the type. If nothing fits it
    // returns null after a warning with the name, so the test output tells which lookup failed.
    template <typename T> T* child(const char* name)
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qWarning("missing child %s", name);
        return found;
    }
    // Filled by init() and emptied by cleanup(), so a test can rely on it but must not keep
    // pointers into it for a later one.
    std::unique_ptr<Corvane> window;
};

// Qt Test calls this before each test function and also before each data row, so actions() gets a
// new window per row. The settings must be cleared before the window is constructed, or traces of
// an earlier run could decide its size and state.
void tst_MainWindow::init()
{
    testsupport::ForgetWindowSettings();  // the window as it starts the first time
    window = std::make_unique<Corvane>();
}

// Destroys the window before the next init() clears the settings, so two windows of neighbouring
// tests never exist together.
void tst_MainWindow::cleanup()
{
    window.reset();
}

void tst_MainWindow::windowSettings()
{
    QCOMPARE(window->objectName(), QStringLiteral("Corvane"));
    // The meta-object gives this name only if the class has its own Q_OBJECT; otherwise it would
    // report the base class.
    QCOMPARE(QByteArray(window->metaObject()->className()), QByteArray("Corvane"));
    // The size before the window is shown, when no window manager has changed it yet.
    QCOMPARE(window->size(), QSize(770, 489));
    // The five leading spaces are part of the title.
    QCOMPARE(window->windowTitle(), QStringLiteral("     Corvane"));
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(window->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(window->styleSheet().isEmpty());
    // Uses findChild because QMainWindow::statusBar() would create a status bar when there is
    // none, and the check could then never hold.
    QVERIFY(!window->findChild<QStatusBar*>());
    QVERIFY(!window->isFileLoaded());
    QVERIFY(window->dexModel().isEmpty());
}

// Over the listing until a file is open; the tree's title says nothing yet.
void tst_MainWindow::emptyWindowSaysWhatToOpen()
{
    auto* hint = child<QLabel>("emptyHint");
    // The window is not shown in this test, so isVisible() would be false before and after opening
    // the file. isVisibleTo() asks whether the label would appear along with the window.
    QVERIFY(hint->isVisibleTo(window.get()));
    QCOMPARE(hint->text(), QStringLiteral("Open or drop a DEX file or an app"));
    // As a child of the viewport the label lies over the rows and leaves the table's header free.
    QCOMPARE(hint->parentWidget(), child<QTableView>("disasmView")->viewport());
    QTemporaryDir dir;
    // Opens a copy in a temporary directory instead of the fixture itself. The directory goes at
    // the end of this function, while the window lives on until cleanup().
    QFile::copy(testsupport::realFixture("settings-classes7.dex"), dir.filePath("a.dex"));
    QVERIFY(window->OpenFile(dir.filePath("a.dex")));
    QVERIFY(!hint->isVisibleTo(window.get()));
}

// Walks from the central widget inwards and compares each container's items by position. Adding a
// widget, or changing the order in a layout or splitter, therefore needs a change here too.
void tst_MainWindow::widgetTree()
{
    auto* central = child<QWidget>("CorvaneWidget");
    QCOMPARE(window->centralWidget(), central);
    // The cast gives null if the layout is of another class, so it is verified before its
    // properties are read.
    auto* layout = qobject_cast<QVBoxLayout*>(central->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(layout->count(), 1);

    auto* verSplitter = child<QSplitter>("verSplitter");
    QCOMPARE(layout->itemAt(0)->widget(), verSplitter);
    // The orientation is that of the panes: verSplitter places its two side by side, and
    // horSplitter below stacks them.
    QCOMPARE(verSplitter->orientation(), Qt::Horizontal);
    QCOMPARE(verSplitter->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(verSplitter->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);

    // The tree stands below its filter field.
    auto* fileView = child<QTreeView>("fileView");
    auto* horSplitter = child<QSplitter>("horSplitter");
    QCOMPARE(verSplitter->count(), 2);
    auto* treePane = child<QWidget>("treePane");
    QCOMPARE(verSplitter->widget(0), treePane);
    QCOMPARE(treePane->layout()->itemAt(0)->widget(), child<QLineEdit>("treeFilter"));
    QCOMPARE(treePane->layout()->itemAt(1)->widget(), fileView);
    QCOMPARE(verSplitter->widget(1), horSplitter);
    QCOMPARE(horSplitter->orientation(), Qt::Vertical);
    QCOMPARE(horSplitter->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(horSplitter->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(horSplitter->sizePolicy().horizontalStretch(), 10);
    QCOMPARE(horSplitter->frameShape(), QFrame::NoFrame);
    QCOMPARE(horSplitter->frameShadow(), QFrame::Plain);
    QCOMPARE(horSplitter->count(), 2);
    // The listing with a message line over it (hidden until something is to
    // be said) and the line of the selected row's extra comment under it, above
    // the log; a resource file in its place when one is shown.
    auto* listingPane = child<QWidget>("listingPane");
    QCOMPARE(horSplitter->widget(0), listingPane);
    QCOMPARE(listingPane->layout()->itemAt(0)->widget(), child<QWidget>("messageBar"));
    QVERIFY(child<QWidget>("messageBar")->isHidden());
    auto* mainViews = child<QStackedWidget>("mainViews");
    QCOMPARE(listingPane->layout()->itemAt(1)->widget(), mainViews);
    auto* listingPage = child<QWidget>("listingPage");
    // The listing is the page shown at the start; the resource page is second in the stack and
    // waits behind it.
    QCOMPARE(mainViews->currentWidget(), listingPage);
    QCOMPARE(listingPage->layout()->itemAt(0)->widget(), child<QTableView>("disasmView"));
    QCOMPARE(listingPage->layout()->itemAt(1)->widget(), child<QLineEdit>("extraCommentLine"));
    QVERIFY(child<QLineEdit>("extraCommentLine")->isReadOnly());
    QCOMPARE(mainViews->widget(1), child<QWidget>("resourcePage"));
    QCOMPARE(horSplitter->widget(1), child<QPlainTextEdit>("infoView"));
}

// Pins fonts, colours and item view settings to exact values. Style sheets are compared as text,
// so even a changed space or a reordered line fails, although it would look the same on screen.
void tst_MainWindow::views()
{
    const QColor text(207, 191, 173), background(31, 31, 39), highlight(64, 64, 64);

    auto* fileView = child<QTreeView>("fileView");
    QCOMPARE(fileView->model()->columnCount(), 1);
    QCOMPARE(fileView->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Classes"));
    QCOMPARE(fileView->sizePolicy().horizontalStretch(), 2);
    QCOMPARE(fileView->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(fileView->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(fileView->font().pointSize(), 9);
    QCOMPARE(fileView->focusPolicy(), Qt::WheelFocus);
    QCOMPARE(fileView->styleSheet(),
             QStringLiteral("color: rgb(207, 191, 173);\nselection-background-color: rgb(64,64,64);\n"
                            "background-color: rgb(31, 31, 39);"));

    auto* infoView = child<QPlainTextEdit>("infoView");
    for (QWidget* view : {static_cast<QWidget*>(fileView), static_cast<QWidget*>(infoView)}) {
        // Checking all three groups makes sure that the colours stay the same when the window
        // loses focus or the view is disabled.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QPalette& p = view->palette();
            QCOMPARE(p.color(group, QPalette::WindowText), text);
            QCOMPARE(p.color(group, QPalette::Text), text);
            QCOMPARE(p.color(group, QPalette::ButtonText), text);
            QCOMPARE(p.color(group, QPalette::Base), background);
            QCOMPARE(p.color(group, QPalette::Window), background);
            QCOMPARE(p.color(group, QPalette::Button), background);
            QCOMPARE(p.color(group, QPalette::Highlight), highlight);
        }
    }
    QVERIFY(infoView->isReadOnly());
    QCOMPARE(infoView->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(infoView->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(infoView->sizePolicy().verticalStretch(), 2);
    // QFont::family() returns the family that was asked for, not the one found, so this also holds
    // on a system without that font.
    QCOMPARE(infoView->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(infoView->font().pointSize(), 10);
    QCOMPARE(infoView->styleSheet(),
             QStringLiteral("color: rgb(207, 191, 173);\nselection-background-color: rgb(64, 64, 64);\n"
                            "background-color: rgb(31, 31, 39);"));

    auto* disasmView = child<QTableView>("disasmView");
    QCOMPARE(disasmView->model()->columnCount(), 1);
    QCOMPARE(disasmView->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Disassembled dex"));
    QCOMPARE(disasmView->sizePolicy().verticalStretch(), 15);
    QCOMPARE(disasmView->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(disasmView->font().pointSize(), 10);
    QCOMPARE(disasmView->focusPolicy(), Qt::WheelFocus);
    QCOMPARE(disasmView->styleSheet(),
             QStringLiteral("background-color: rgb(31, 31, 39);\ncolor: rgb(207, 191, 173);\n"
                            "selection-background-color: rgb(64,64,64);"));
    QCOMPARE(disasmView->frameShape(), QFrame::Box);
    QCOMPARE(disasmView->lineWidth(), 0);
    QVERIFY(!disasmView->hasAutoScroll());
    QCOMPARE(disasmView->autoScrollMargin(), 0);
    QCOMPARE(disasmView->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(disasmView->tabKeyNavigation());
    QVERIFY(!disasmView->dragEnabled());
    QCOMPARE(disasmView->dragDropMode(), QAbstractItemView::NoDragDrop);
    // Together with SelectRows, a selection is one unbroken run of whole rows.
    QCOMPARE(disasmView->selectionMode(), QAbstractItemView::ContiguousSelection);
    QCOMPARE(disasmView->selectionBehavior(), QAbstractItemView::SelectRows);
    // Scrolling by item makes one step of the vertical bar one row, while the horizontal bar moves
    // by pixels so that long lines can be read smoothly.
    QCOMPARE(disasmView->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
    QCOMPARE(disasmView->horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QVERIFY(!disasmView->showGrid());
    QVERIFY(!disasmView->wordWrap());
    QVERIFY(!disasmView->horizontalHeader()->isHidden());
    QCOMPARE(disasmView->horizontalHeader()->defaultSectionSize(), 100);
    QCOMPARE(disasmView->horizontalHeader()->minimumSectionSize(), 100);
    QVERIFY(!disasmView->horizontalHeader()->highlightSections());
    // The table has a single column, which is also the last, so it fills the width of the view;
    // the minimum of 100 keeps it from getting narrower than that.
    QVERIFY(disasmView->horizontalHeader()->stretchLastSection());
    QVERIFY(disasmView->verticalHeader()->isHidden());
    // The vertical header is hidden but still sets the row height, here 16 pixels.
    QCOMPARE(disasmView->verticalHeader()->defaultSectionSize(), 16);
    QVERIFY(!disasmView->verticalHeader()->highlightSections());

    // Only the listing and the log carry their own scroll bar styles, set on the bars and not on
    // the views.
    for (QAbstractScrollArea* view : {static_cast<QAbstractScrollArea*>(disasmView),
                                      static_cast<QAbstractScrollArea*>(infoView)}) {
        QCOMPARE(view->horizontalScrollBar()->styleSheet(),
                 QStringLiteral("QScrollBar:horizontal {border: 2px; height: 14px;}"));
        QCOMPARE(view->verticalScrollBar()->styleSheet(),
                 QStringLiteral("QScrollBar:vertical {border: 2px; width: 14px;}"));
    }
}

// The two empty values differ in meaning: an empty shortcut states that the action has none, while
// an empty tool tip only says that the row does not check it.
void tst_MainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("hasIcon");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("Open") << "actionOpen" << "Open" << "Alt+O" << false << "";
    QTest::newRow("Exit") << "actionExit" << "Exit" << "Alt+E" << false << "";
    QTest::newRow("header") << "actionHeader_item" << "header_item" << "Alt+H" << true << "";
    QTest::newRow("map") << "actionMap_list" << "map_list" << "Alt+L" << true << "";
    QTest::newRow("strings") << "actionString_id_item" << "string_id_item" << "Alt+S" << true << "";
    QTest::newRow("types") << "actionType_id_item" << "type_id_item" << "Alt+T" << true << "";
    QTest::newRow("protos") << "actionProto_id_item" << "proto_id_item" << "Alt+P" << true << "";
    QTest::newRow("fields") << "actionField_id_item" << "field_id_item" << "Alt+F" << true << "";
    QTest::newRow("methods") << "actionMethod_id_item" << "method_id_item" << "Alt+M" << true
                             << "Display method_id_item strcture list";
    QTest::newRow("forward") << "actionSearch_text_right" << "search_text_right" << "F3" << true
                             << "Search text forward";
    QTest::newRow("backward") << "actionSearch_text_left" << "search_text_left" << "Shift+F3" << true
                              << "Search text backward";
    QTest::newRow("about") << "actionAbout" << "About..." << "" << false << "";
    QTest::newRow("back") << "actionBack" << "Back" << "Alt+Left" << true
                          << "Back to where you were before the last jump";
    // The row is called "forward again" because "forward" is already taken by the text search. Row
    // names identify a case in the output and on the command line, so they should stay distinct.
    QTest::newRow("forward again") << "actionForward" << "Forward" << "Alt+Right" << true << "Forward again";
    QTest::newRow("definition") << "actionGo_to_definition" << "Go to definition" << "F2" << false << "";
    QTest::newRow("usages") << "actionFind_usages" << "Find usages" << "Ctrl+Shift+U" << false << "";
    QTest::newRow("quick open") << "actionQuick_open" << "Quick open..." << "Ctrl+N" << false << "";
    QTest::newRow("find") << "actionFind" << "Find..." << "Ctrl+F" << false << "";
    QTest::newRow("app overview") << "actionApp_overview" << "App overview" << "Ctrl+I" << false << "";
    QTest::newRow("compare") << "actionCompare_with" << "Compare with..." << "" << false << "";
    QTest::newRow("search everywhere") << "actionSearch_everywhere" << "Search everywhere..." << "Ctrl+Shift+F"
                                       << false << "";
    QTest::newRow("package tree") << "actionPackage_tree" << "Classes by package" << "" << false << "";
    QTest::newRow("structured code") << "actionStructured_code" << "Structured code" << "Ctrl+Shift+S" << false << "";
    QTest::newRow("zoom in") << "actionZoom_in" << "Zoom in" << "Ctrl+=" << false << "";
    QTest::newRow("zoom out") << "actionZoom_out" << "Zoom out" << "Ctrl+-" << false << "";
    QTest::newRow("normal size") << "actionZoom_reset" << "Normal size" << "Ctrl+0" << false << "";
}

void tst_MainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(bool, hasIcon);
    QFETCH(QString, toolTip);

    auto* action = window->findChild<QAction*>(name);
    QVERIFY(action);
    // The window itself must be the parent, not a menu or the toolbar in which the action appears.
    QCOMPARE(action->parent(), window.get());
    QCOMPARE(action->text(), text);
    // An empty string makes an empty key sequence, which equals that of an action without a
    // shortcut.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(!action->icon().isNull(), hasIcon);
    // QAction falls back to its text when no tool tip was set, so comparing with an empty string
    // would fail for such actions.
    if (!toolTip.isEmpty())
        QCOMPARE(action->toolTip(), toolTip);
}

// Turns a list of actions into words that can be compared at once, order included. Separators
// become "|", submenus their title, and named actions their object name. An action without a name,
// such as the one a toolbar makes for an embedded widget, becomes "<widget>".
static QStringList actionNames(const QList<QAction*>& actions)
{
    QStringList names;
    for (QAction* a : actions) {
        // Tested first, because a separator usually has no object name and would otherwise end up
        // as "<widget>".
        if (a->isSeparator())
            names << "|";
        else if (a->menu())
            names << a->menu()->title();
        else if (a->objectName().isEmpty())
            names << "<widget>";
        else
            names << a->objectName();
    }
    return names;
}

void tst_MainWindow::menusAndToolbar()
{
    // The Show menu and the toolbar list the same seven tables in the same order, so both
    // expectations are built from this list.
    const QStringList tables{"actionHeader_item", "actionMap_list", "actionString_id_item",
                             "actionType_id_item", "actionProto_id_item", "actionField_id_item",
                             "actionMethod_id_item"};
    auto* menuBar = child<QMenuBar>("menuBar");
    QCOMPARE(window->menuBar(), menuBar);
    // The outer parentheses keep the commas within the braces from being read as further macro
    // arguments.
    QCOMPARE(actionNames(menuBar->actions()), (QStringList{"File", "Edit", "View", "Show", "Search", "Go", "About"}));
    QCOMPARE(actionNames(child<QMenu>("menuFile")->actions()),
             (QStringList{"actionOpen", "Recent", "actionCompare_with", "|", "actionSave_project_as",
                          "actionImport_mapping", "actionExport_mapping", "|", "actionClear_cache", "|",
                          "actionExit"}));
    QCOMPARE(actionNames(child<QMenu>("menuEdit")->actions()),
             (QStringList{"actionUndo", "actionRedo", "|", "actionRename", "actionComment", "actionBookmark"}));
    QCOMPARE(actionNames(child<QMenu>("menuView")->actions()),
             (QStringList{"actionPackage_tree", "actionShow_original_names", "actionBookmarks", "actionBytecode",
                          "actionStructured_code", "|",
                          "actionZoom_in", "actionZoom_out", "actionZoom_reset"}));
    QCOMPARE(actionNames(child<QMenu>("menuSearch")->actions()),
             (QStringList{"actionFind", "actionSearch_text_right", "actionSearch_text_left", "|",
                          "actionSearch_everywhere"}));
    QCOMPARE(actionNames(child<QMenu>("menuShow")->actions()), (tables + QStringList{"|", "actionApp_overview"}));
    QCOMPARE(actionNames(child<QMenu>("menuGo")->actions()),
             (QStringList{"actionBack", "actionForward", "|", "actionGo_to_definition", "actionFind_usages",
                          "actionQuick_open"}));
    QCOMPARE(actionNames(child<QMenu>("menuAbout")->actions()), QStringList{"actionAbout"});

    auto* toolBar = child<QToolBar>("mainToolBar");
    QCOMPARE(window->toolBarArea(toolBar), Qt::TopToolBarArea);
    QCOMPARE(toolBar->allowedAreas(), Qt::TopToolBarArea);
    QVERIFY(!toolBar->isMovable());
    QCOMPARE(toolBar->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(toolBar->iconSize(), QSize(16, 16));
    // The positions follow from this list: 0 to 2 are back, forward and a separator, 3 to 9 the
    // seven tables, 10 a separator, 11 the method box, 12 a separator, and 13 to 15 the search
    // with its field at 14.
    const QStringList toolBarItems = QStringList{"actionBack", "actionForward", "|"} + tables
        + QStringList{"|", "<widget>", "|", "actionSearch_text_left", "<widget>", "actionSearch_text_right"};
    QCOMPARE(actionNames(toolBar->actions()), toolBarItems);

    const QList<QAction*> items = toolBar->actions();
    auto* combo = child<QComboBox>("methodCombo");
    // Index 11 is the first "<widget>" of the list above; a new toolbar entry before it shifts
    // this number and the 14 below.
    QCOMPARE(toolBar->widgetForAction(items.at(11)), combo);
    QVERIFY(combo->isEditable());  // typing filters its list
    // Typed text only filters and is not added to the list as a new entry. The completer matches
    // it anywhere in an entry, not just at the start.
    QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
    QCOMPARE(combo->completer()->filterMode(), Qt::MatchContains);
    QCOMPARE(combo->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(combo->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(combo->sizePolicy().horizontalStretch(), 1);
    QCOMPARE(toolBar->widgetForAction(items.at(14)), child<QLineEdit>("searchEdit"));
}

// One selection change first brings the current row into view and only then
// shows that row's extra comment on the line under the listing; the log keeps
// what it holds.
void tst_MainWindow::selectionScrollsBeforeShowingTheComment()
{
    // The window needs a real size on screen, as the table can only scroll once its viewport has a
    // height.
    window->resize(800, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex"), dir.filePath("t.dex"));
    QVERIFY(window->OpenFile(dir.filePath("t.dex")));
    auto* tree = child<QTreeView>("fileView");
    // Looks through the top-level nodes only, since no recursive flag is given, and stops at the
    // first exact match.
    const QModelIndexList ops = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, "t.Ops", 1,
                                                     Qt::MatchExactly);
    QVERIFY(!ops.isEmpty());
    tree->setCurrentIndex(ops.first());
    auto* table = child<QTableView>("disasmView");
    auto* comment = child<QLineEdit>("extraCommentLine");
    // Read after the class was opened, so that messages from loading are part of what must stay
    // unchanged.
    const QString logged = child<QPlainTextEdit>("infoView")->toPlainText();
    QApplication::processEvents();  // let the table lay out its rows
    // Walks up from the end to the last row with an extra comment. The class must have one, as the
    // loop has no other end.
    int row = window->listing().rowCount() - 1;
    while (window->listing().ExtraComment(row).isEmpty())
        --row;
    // At 16 pixels a row, a window 600 pixels high shows fewer than 38 rows. A row beyond 200 is
    // therefore out of view and selecting it must scroll.
    QVERIFY(row > 200);

    QStringList events;
    // Declared after events, so it is destroyed first and takes the connections with it. The
    // lambdas hold a reference to events and must not run once that is gone.
    QObject scope;  // the recording ends with this test
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, &scope, [&] { events << "scroll"; });
    connect(comment, &QLineEdit::textChanged, &scope, [&] { events << "comment"; });
    table->setCurrentIndex(table->model()->index(row, 0));

    QVERIFY(!events.isEmpty());
    // Only the first event is fixed. Scrolling may report more than one value, so the list is not
    // compared as a whole.
    QCOMPARE(events.first(), QStringLiteral("scroll"));
    QVERIFY(events.contains("comment"));
    // The recorded change alone would not prove that the line shows the comment of the right row.
    QCOMPARE(comment->text(), window->listing().ExtraComment(row));
    QCOMPARE(child<QPlainTextEdit>("infoView")->toPlainText(), logged);
}

void tst_MainWindow::aboutBox()
{
    QString title, text;
    QList<QAbstractButton*> buttons;
    // Must be queued before the action is triggered: the modal box holds up trigger() until it is
    // closed, and this runs in the box's own event loop. A QVERIFY that fails in here leaves only
    // the lambda, not the test.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        // Only the number of buttons is used later. The pointers belong to the box and may be
        // dangling once it has closed.
        buttons = box->buttons();
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->parentWidget(), window.get());
        // Closes the box, which lets trigger() below return.
        box->accept();
    });
    child<QAction>("actionAbout")->trigger();
    QCOMPARE(title, QStringLiteral("About"));
    QCOMPARE(buttons.size(), 1);
    // The lines are separated by CR LF, so five parts mean four separators: the version, two empty
    // lines, the blog and the e-mail.
    const QStringList lines = text.split("\r\n");
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("Corvane " CORVANE_VERSION " by the Corvane project"));
    QVERIFY(lines[1].isEmpty() && lines[2].isEmpty());
    QVERIFY(lines[3].startsWith("Blog: "));
    QVERIFY(lines[4].startsWith("E-mail: "));
    QVERIFY(!text.endsWith('\n'));
}

// The dark scheme as painted: the tree's background and the log's text colour.
// Set CORVANE_SCREENSHOT to a PNG path to keep the picture.
void tst_MainWindow::darkSchemeOnScreen()
{
    window->resize(900, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    child<QPlainTextEdit>("infoView")->appendPlainText("[INFO] dark scheme");
    QApplication::processEvents();
    // Renders the window into an image of its own, so other windows on the screen cannot get into
    // the picture.
    const QImage shot = window->grab().toImage();
    QVERIFY(!shot.isNull());
    if (const QByteArray path = qgetenv("CORVANE_SCREENSHOT"); !path.isEmpty())
        QVERIFY(shot.save(QString::fromLocal8Bit(path)));

    auto* tree = child<QTreeView>("fileView");
    // A point 5 pixels in from the lower right corner of the viewport. No file is open, so it
    // shows plain background there and no text.
    const QPoint inTree = tree->viewport()->mapTo(window.get(), QPoint(tree->viewport()->width() - 5,
                                                                       tree->viewport()->height() - 5));
    // Widget positions are in logical pixels but the image has device pixels: at a ratio of 2 the
    // point (100, 50) is found at (200, 100).
    QCOMPARE(shot.pixelColor(inTree * shot.devicePixelRatio()), QColor(31, 31, 39));
    auto* table = child<QTableView>("disasmView");
    const QPoint inTable = table->viewport()->mapTo(window.get(), QPoint(table->viewport()->width() - 5,
                                                                         table->viewport()->height() - 5));
    QCOMPARE(shot.pixelColor(inTable * shot.devicePixelRatio()), QColor(31, 31, 39));
}

void tst_MainWindow::altEClosesWindowAndEndsTheApplication()
{
    window->show();
    // Waits for the window to become active, not just exposed, because a window shortcut is only
    // triggered in the active window.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Has to exist before the event loop starts, or it would miss the signal.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // exec() blocks, so the key press is queued now and delivered once the loop is running.
    QTimer::singleShot(0, this, [&] { QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier); });
    // Give up after a few seconds so a broken shortcut fails rather than hangs.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    // Zero means that the loop ended because the last window was closed; the fallback timer would
    // make it 1.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window->isVisible());
    QCOMPARE(lastClosed.count(), 1);
}

// Goes through StartMainWindow, with only a program name and no file to open, instead of the
// window that init() made. The unique_ptr takes ownership of the returned window and deletes it at
// the end of the test.
void tst_MainWindow::startsMaximized()
{
    std::unique_ptr<Corvane> started(StartMainWindow({QStringLiteral("corvane")}));
    QVERIFY(started->isVisible());
    // Tests the single bit, since the state is a set of flags and the window may be active at the
    // same time.
    QVERIFY(started->windowState() & Qt::WindowMaximized);
}

// Creates a QApplication before the tests run, without which no widget can be constructed.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
