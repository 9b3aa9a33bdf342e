// The main window's widget set: every action, splitter, view, menu and the
// toolbar, with their fixed settings. Built once by the window's constructor.
#pragma once

#include <QtCore/QObject>

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QListView;
class QMainWindow;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace Ui {

class Corvane {
public:
    QAction* actionOpen = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionHeader_item = nullptr;
    QAction* actionMap_list = nullptr;
    QAction* actionString_id_item = nullptr;
    QAction* actionType_id_item = nullptr;
    QAction* actionProto_id_item = nullptr;
    QAction* actionField_id_item = nullptr;
    QAction* actionMethod_id_item = nullptr;
    QAction* actionSearch_text_right = nullptr;
    QAction* actionSearch_text_left = nullptr;
    QAction* actionAbout = nullptr;
    QAction* actionBack = nullptr;
    QAction* actionForward = nullptr;
    QAction* actionGo_to_definition = nullptr;
    QAction* actionFind_usages = nullptr;
    QAction* actionQuick_open = nullptr;
    QAction* actionFind = nullptr;
    QAction* actionApp_overview = nullptr;
    QAction* actionCompare_with = nullptr;
    QAction* actionSearch_everywhere = nullptr;
    QAction* actionPackage_tree = nullptr;
    QAction* actionZoom_in = nullptr;
    QAction* actionZoom_out = nullptr;
    QAction* actionZoom_reset = nullptr;
    QAction* actionRename = nullptr;
    QAction* actionComment = nullptr;
    QAction* actionBookmark = nullptr;
    QAction* actionUndo = nullptr;
    QAction* actionRedo = nullptr;
    QAction* actionShow_original_names = nullptr;
    QAction* actionBookmarks = nullptr;    // shows the Bookmarks pane
    QAction* actionBytecode = nullptr;     // the bytecode pane beside the listing, shown or not
    QAction* actionStructured_code = nullptr;  // the listing's method bodies structured, or as the listing file writes them
    QAction* actionSave_project_as = nullptr;
    QAction* actionImport_mapping = nullptr;
    QAction* actionExport_mapping = nullptr;
    QAction* actionClear_cache = nullptr;
    QWidget* CorvaneWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* treePane = nullptr;       // the filter field above the tree
    QLineEdit* treeFilter = nullptr;
    QSplitter* treeSplitter = nullptr;     // the tree beside the rest ("verSplitter")
    QTreeView* classTreeView = nullptr;    // "fileView"
    QSplitter* listingSplitter = nullptr;  // the listing above the log ("horSplitter")
    QWidget* listingPane = nullptr;        // the listing with a message over it and the line under it
    QWidget* messageBar = nullptr;         // over the listing: why a file was refused, until dismissed
    QLabel* messageText = nullptr;
    QToolButton* messageClose = nullptr;
    QStackedWidget* mainViews = nullptr;   // the listing, or in its place a resource file
    QWidget* listingPage = nullptr;        // the listing with the line under it
    QTableView* listingView = nullptr;     // "disasmView"
    QLabel* emptyHint = nullptr;           // over the listing while no file is open
    QLineEdit* extraCommentLine = nullptr; // the selected row's extra comment
    QWidget* resourcePage = nullptr;       // a resource file: what it is, then its text, picture or bytes
    QLabel* resourceTitle = nullptr;
    QStackedWidget* resourceViews = nullptr;
    QListView* xmlView = nullptr;          // a compiled XML file's text
    QScrollArea* imageArea = nullptr;      // an image, at its own size
    QLabel* imageLabel = nullptr;
    QTableView* hexView = nullptr;         // any other file's first bytes
    QPlainTextEdit* logView = nullptr;     // "infoView": every message, kept
    QDockWidget* usagesDock = nullptr;     // below the listing, once usages are asked for
    QComboBox* usageKinds = nullptr;       // which kind of use shows
    QTableView* usagesView = nullptr;      // the uses found
    QDockWidget* bookmarksDock = nullptr;  // beside the tree: bookmarks, and what of the notes went stale
    QTableView* bookmarksView = nullptr;
    QDockWidget* bytecodeDock = nullptr;   // right of the listing: the class as dexdump -d writes it
    QSplitter* bytecodeSplitter = nullptr;  // the lines above, their code item's bytes below
    QTableView* bytecodeView = nullptr;
    QTableView* bytecodeHexView = nullptr;
    QMenu* menuEdit = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* menuFile = nullptr;
    QDockWidget* searchDock = nullptr;
    QMenu* menuRecent = nullptr;
    QMenu* menuView = nullptr;
    QMenu* menuSearch = nullptr;
    QMenu* menuShow = nullptr;
    QMenu* menuGo = nullptr;
    QMenu* menuAbout = nullptr;
    QToolBar* mainToolBar = nullptr;

    // Builds the widgets and connects Exit to close.
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

private:
    void SetUpActions(QMainWindow* window);
    void SetUpViews(QMainWindow* window);
    void SetUpListingAndLog();
    void SetUpMessageBar();
    void SetUpListingPage();
    void SetUpResourcePage();
    void SetUpUsages(QMainWindow* window);
    void SetUpBookmarks(QMainWindow* window);
    void SetUpBytecode(QMainWindow* window);
    void SetUpMenusAndToolbar(QMainWindow* window);
};

} // namespace Ui
