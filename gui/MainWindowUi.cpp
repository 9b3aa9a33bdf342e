/*
 * Builds the main window's widgets, docks, actions, menus and toolbar, and keeps pointers to them
 * as members for the window to wire up. setupUi runs the steps in order: actions, the tree with
 * the listing and log, the dock panes, then the menus and toolbar that hold the actions. Later
 * steps use members that earlier ones filled, so a step moved forward would read a pointer not yet
 * set. Qt's parent and child tree owns what is made here; the members only point at it. Visible
 * texts and shortcuts are left to retranslateUi, which runs once everything exists.
 */
#include "gui/MainWindowUi.h"

#include "gui/DarkScheme.h"
#include "gui/ListingDelegate.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace {

// QSizePolicy's constructor takes no stretch factors, hence this helper. Inside a QSplitter the
// stretch multiplies a pane's size hint to give its starting size, so two panes with equal hints
// and stretches 2 and 10 start at about a sixth and five sixths of the room.
QSizePolicy sizePolicy(QSizePolicy::Policy h, QSizePolicy::Policy v, int hStretch, int vStretch)
{
    QSizePolicy policy(h, v);
    policy.setHorizontalStretch(hStretch);
    policy.setVerticalStretch(vStretch);
    return policy;
}

// The window is the action's parent and deletes it. Parenting alone does not make a shortcut work:
// Qt listens for it only once the action sits in a widget of the window, which the menus see to. A
// null icon leaves the action with text alone.
QAction* makeAction(QMainWindow* window, const char* name, const char* icon = nullptr)
{
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    if (icon)
        action->setIcon(QIcon(QString::fromLatin1(icon)));
    return action;
}

} // namespace

namespace Ui {

// Meant to run once per window, since each call makes a whole new set of widgets. The object names
// given on the way matter beyond lookup: QMainWindow saves and restores docks and toolbars by
// object name, so a renamed one no longer finds its place in a stored layout.
void Corvane::setupUi(QMainWindow* window)
{
    // A name the caller has already given is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("Corvane"));
    window->resize(770, 489);
    window->setWindowIcon(QIcon(QStringLiteral(":/resources/about.ico")));
    // Stops the menu QMainWindow would otherwise open on a right click, which lists the docks and
    // toolbars to show or hide.
    window->setContextMenuPolicy(Qt::NoContextMenu);
    window->setStyleSheet(QString());
    // The actions come first because SetUpMenusAndToolbar puts them into menus and would add null
    // pointers without them.
    SetUpActions(window);
    SetUpViews(window);
    SetUpUsages(window);
    SetUpMenusAndToolbar(window);
    // Comes after all the set-up steps, because it dereferences actions, docks, menus, the tree
    // filter, the empty hint and the message button.
    retranslateUi(window);
    // Exit goes through close, so it sends the same close event as the title bar's button and
    // whatever the window does there also happens here.
    QObject::connect(actionExit, &QAction::triggered, window, &QWidget::close);
}

// Each object name repeats its member's name, so findChild finds an action under the name the code
// uses. The texts and shortcuts are still empty after this step.
void Corvane::SetUpActions(QMainWindow* window)
{
    actionOpen = makeAction(window, "actionOpen");
    actionExit = makeAction(window, "actionExit");
    actionHeader_item = makeAction(window, "actionHeader_item", ":/resources/hi.ico");
    actionMap_list = makeAction(window, "actionMap_list", ":/resources/ml.ico");
    actionString_id_item = makeAction(window, "actionString_id_item", ":/resources/sii.ico");
    actionType_id_item = makeAction(window, "actionType_id_item", ":/resources/tii.ico");
    actionProto_id_item = makeAction(window, "actionProto_id_item", ":/resources/pii.ico");
    actionField_id_item = makeAction(window, "actionField_id_item", ":/resources/fii.ico");
    actionMethod_id_item = makeAction(window, "actionMethod_id_item", ":/resources/mii.ico");
    actionSearch_text_right = makeAction(window, "actionSearch_text_right", ":/resources/search_right.ico");
    actionSearch_text_left = makeAction(window, "actionSearch_text_left", ":/resources/search_left.ico");
    actionAbout = makeAction(window, "actionAbout");
    actionBack = makeAction(window, "actionBack");
    // Back and Forward take their arrows from the window's style rather than from the resources,
    // so they look like the platform's own.
    actionBack->setIcon(window->style()->standardIcon(QStyle::SP_ArrowBack));
    actionForward = makeAction(window, "actionForward");
    actionForward->setIcon(window->style()->standardIcon(QStyle::SP_ArrowForward));
    actionGo_to_definition = makeAction(window, "actionGo_to_definition");
    actionFind_usages = makeAction(window, "actionFind_usages");
    actionQuick_open = makeAction(window, "actionQuick_open");
    actionFind = makeAction(window, "actionFind");
    actionApp_overview = makeAction(window, "actionApp_overview");
    actionCompare_with = makeAction(window, "actionCompare_with");
    actionSearch_everywhere = makeAction(window, "actionSearch_everywhere");
    actionPackage_tree = makeAction(window, "actionPackage_tree");
    // A checkable action carries its own on or off state, which its menu entry shows as a tick. It
    // starts unchecked, so code that wants another start must set it.
    actionPackage_tree->setCheckable(true);
    actionZoom_in = makeAction(window, "actionZoom_in");
    actionZoom_out = makeAction(window, "actionZoom_out");
    actionZoom_reset = makeAction(window, "actionZoom_reset");
    actionRename = makeAction(window, "actionRename");
    actionComment = makeAction(window, "actionComment");
    actionBookmark = makeAction(window, "actionBookmark");
    actionUndo = makeAction(window, "actionUndo");
    actionRedo = makeAction(window, "actionRedo");
    actionShow_original_names = makeAction(window, "actionShow_original_names");
    actionShow_original_names->setCheckable(true);
    actionBookmarks = makeAction(window, "actionBookmarks");
    actionBytecode = makeAction(window, "actionBytecode");
    actionBytecode->setCheckable(true);
    actionStructured_code = makeAction(window, "actionStructured_code");
    actionStructured_code->setCheckable(true);
    actionSave_project_as = makeAction(window, "actionSave_project_as");
    actionImport_mapping = makeAction(window, "actionImport_mapping");
    actionExport_mapping = makeAction(window, "actionExport_mapping");
    actionClear_cache = makeAction(window, "actionClear_cache");
}

// The tree beside the listing, which stands above the log.
void Corvane::SetUpViews(QMainWindow* window)
{
    // Becomes the central widget below; the docks are laid out around it and are not part of its
    // splitters.
    CorvaneWidget = new QWidget(window);
    CorvaneWidget->setObjectName(QStringLiteral("CorvaneWidget"));
    verticalLayout = new QVBoxLayout(CorvaneWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);

    treeSplitter = new QSplitter(CorvaneWidget);
    // The object name differs from the member's: a search by name has to ask for "verSplitter",
    // although the panes stand side by side.
    treeSplitter->setObjectName(QStringLiteral("verSplitter"));
    treeSplitter->setOrientation(Qt::Horizontal);
    treeSplitter->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred, 0, 0));

    // The tree with its filter field above it.
    treePane = new QWidget(treeSplitter);
    treePane->setObjectName(QStringLiteral("treePane"));
    // The horizontal stretch of 2 is weighed against the 10 of listingSplitter, which keeps the
    // tree the narrower pane at first.
    treePane->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, 2, 0));
    auto* treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(2);
    treeFilter = new QLineEdit(treePane);
    treeFilter->setObjectName(QStringLiteral("treeFilter"));
    treeFilter->setClearButtonEnabled(true);
    treeLayout->addWidget(treeFilter);
    classTreeView = new QTreeView(treePane);
    classTreeView->setObjectName(QStringLiteral("fileView"));
    classTreeView->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, 2, 0));
    classTreeView->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Only the size is set on this font, so the family is still inherited from the parent widgets.
    QFont treeFont;
    treeFont.setPointSize(9);
    classTreeView->setFont(treeFont);
    classTreeView->setFocusPolicy(Qt::WheelFocus);
    // A name too long for the pane keeps both its ends: a nested class's
    // name ends in what tells it from its neighbours. Its tooltip is whole.
    classTreeView->setTextElideMode(Qt::ElideMiddle);
    // The palette is set besides the style sheet below, which names just three colours; parts
    // drawn from other palette roles take theirs from here.
    classTreeView->setPalette(corvane::DarkPalette(classTreeView->palette()));
    // Declarations without a selector apply to the tree and to its child widgets as well, the
    // scroll bars included.
    classTreeView->setStyleSheet(QStringLiteral(
        "color: rgb(207, 191, 173);\nselection-background-color: rgb(64,64,64);\nbackground-color: rgb(31, 31, 39);"));
    treeLayout->addWidget(classTreeView);
    treeSplitter->addWidget(treePane);
    // Called after the tree pane went into treeSplitter, because a splitter places panes in the
    // order they arrive: the tree is pane 0 on the left, the listing with the log pane 1 on the
    // right.
    SetUpListingAndLog();
    verticalLayout->addWidget(treeSplitter);
    window->setCentralWidget(CorvaneWidget);
}

// Needs treeSplitter, and fills listingPane and mainViews before the helpers it calls, which use
// them as parents.
void Corvane::SetUpListingAndLog()
{
    listingSplitter = new QSplitter(treeSplitter);
    // Found by name as "horSplitter", though its panes are stacked one above the other.
    listingSplitter->setObjectName(QStringLiteral("horSplitter"));
    listingSplitter->setOrientation(Qt::Vertical);
    listingSplitter->setSizePolicy(sizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding, 10, 0));
    listingSplitter->setFrameShape(QFrame::NoFrame);
    listingSplitter->setFrameShadow(QFrame::Plain);

    // The message bar over the listing, or over a resource file in the listing's place.
    listingPane = new QWidget(listingSplitter);
    listingPane->setObjectName(QStringLiteral("listingPane"));
    // A vertical stretch of 15 against the log's 2: with equal size hints the listing would start
    // with 15 of 17 parts of the height, and the log with the other 2.
    listingPane->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, 0, 15));
    auto* listingLayout = new QVBoxLayout(listingPane);
    listingLayout->setContentsMargins(0, 0, 0, 0);
    listingLayout->setSpacing(0);
    // Creates messageBar, so it has to run before the bar is added to the layout. The bar sits
    // outside mainViews and therefore stays in place when the page below it changes.
    SetUpMessageBar();
    listingLayout->addWidget(messageBar);
    // Shows one page at a time. The listing page is added first and so has index 0 and is the one
    // shown at the start; the resource page has index 1.
    mainViews = new QStackedWidget(listingPane);
    mainViews->setObjectName(QStringLiteral("mainViews"));
    SetUpListingPage();
    SetUpResourcePage();
    listingLayout->addWidget(mainViews);
    listingSplitter->addWidget(listingPane);

    logView = new QPlainTextEdit(listingSplitter);
    logView->setObjectName(QStringLiteral("infoView"));
    logView->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, 0, 2));
    logView->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    logView->setPalette(corvane::DarkPalette(logView->palette()));
    logView->setFont(QFont(QStringLiteral("Courier New"), 10));
    logView->setStyleSheet(QStringLiteral(
        "color: rgb(207, 191, 173);\nselection-background-color: rgb(64, 64, 64);\nbackground-color: rgb(31, 31, 39);"));
    // A long message (a path, why a file was refused) is read whole without scrolling.
    logView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks between words where it can and inside a word where it must, so a long path without
    // spaces still wraps at the pane's edge.
    logView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The text can still be selected and copied.
    logView->setReadOnly(true);
    listingSplitter->addWidget(logView);

    treeSplitter->addWidget(listingSplitter);
}

// The listing with the line that shows its selected row's extra comment.
void Corvane::SetUpListingPage()
{
    listingPage = new QWidget(mainViews);
    listingPage->setObjectName(QStringLiteral("listingPage"));
    auto* pageLayout = new QVBoxLayout(listingPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    listingView = new QTableView(listingPage);
    listingView->setObjectName(QStringLiteral("disasmView"));
    // Has to come before the horizontalHeader() calls below. Setting a header replaces and deletes
    // the view's old one, so anything configured on that one would be lost.
    listingView->setHorizontalHeader(new corvane::ListingHeader(Qt::Horizontal, listingView));
    listingView->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, 0, 15));
    listingView->setFont(QFont(QStringLiteral("Courier New"), 10));
    listingView->setFocusPolicy(Qt::WheelFocus);
    listingView->setStyleSheet(QStringLiteral(
        "background-color: rgb(31, 31, 39);\ncolor: rgb(207, 191, 173);\nselection-background-color: rgb(64,64,64);"));
    listingView->setFrameShape(QFrame::Box);
    // With a line width of 0 the box frame takes up no room around the rows.
    listingView->setLineWidth(0);
    listingView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listingView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Besides stopping the scroll during a drag near the edge, this keeps the view from following
    // its current row by itself: code that moves the current row to one out of sight has to scroll
    // there too.
    listingView->setAutoScroll(false);
    listingView->setAutoScrollMargin(0);
    // Clicks and keys open no editor in a cell, whatever flags the model gives its items.
    listingView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves from cell to cell inside the listing instead of leaving it for the next widget.
    listingView->setTabKeyNavigation(true);
    listingView->setDragEnabled(false);
    listingView->setDragDropMode(QAbstractItemView::NoDragDrop);
    listingView->setSelectionMode(QAbstractItemView::ContiguousSelection);  // rows to copy
    // Together with the contiguous mode this makes a selection one unbroken block of whole rows: a
    // click on row 5 and a Shift+click on row 9 select rows 5 to 9, five in all.
    listingView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Vertically the view moves by whole rows, so the top row is never cut; sideways it moves by
    // pixels, because a column may be wider than the view and a jump by columns would skip part of
    // its text.
    listingView->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    listingView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    listingView->setShowGrid(false);
    listingView->setWordWrap(false);
    listingView->horizontalHeader()->setVisible(true);
    listingView->horizontalHeader()->setDefaultSectionSize(100);
    // Columns start at 100 pixels and cannot be dragged narrower than that. The last one takes
    // whatever width is left over.
    listingView->horizontalHeader()->setMinimumSectionSize(100);
    listingView->horizontalHeader()->setHighlightSections(false);
    listingView->horizontalHeader()->setStretchLastSection(true);
    listingView->verticalHeader()->setVisible(false);
    // Qt 6 would raise the row height to the font's; the listing keeps its dense 16 pixels.
    listingView->verticalHeader()->setMinimumSectionSize(16);
    // Rows of one fixed height also make the reach of a page easy to work out: 480 pixels of
    // viewport show 30 rows.
    listingView->verticalHeader()->setDefaultSectionSize(16);
    listingView->verticalHeader()->setHighlightSections(false);
    pageLayout->addWidget(listingView);
    // Over the empty listing, until a file is open: what the window is for.
    emptyHint = new QLabel(listingView->viewport());
    emptyHint->setObjectName(QStringLiteral("emptyHint"));
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    QFont hintFont = QGuiApplication::font();
    hintFont.setPointSize(11);
    emptyHint->setFont(hintFont);
    emptyHint->setStyleSheet(QStringLiteral("color: rgb(140, 130, 118); background: transparent;"));
    // Clicks pass through the hint to the listing below it.
    emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layout belongs to the viewport and holds nothing but the hint. It resizes the label with
    // the viewport, which keeps the centred text in the middle.
    auto* hintLayout = new QVBoxLayout(listingView->viewport());
    hintLayout->addWidget(emptyHint);
    // A read-only line edit rather than a label, so a comment longer than the line can be scrolled
    // with the cursor and copied. Click focus leaves it out of the Tab order.
    extraCommentLine = new QLineEdit(listingPage);
    extraCommentLine->setObjectName(QStringLiteral("extraCommentLine"));
    extraCommentLine->setReadOnly(true);
    extraCommentLine->setFrame(false);
    extraCommentLine->setFocusPolicy(Qt::ClickFocus);
    extraCommentLine->setFont(QFont(QStringLiteral("Courier New"), 10));
    extraCommentLine->setPalette(corvane::DarkPalette(extraCommentLine->palette()));
    // The order of the border rules matters: the first removes all four sides and the second puts
    // the top one back, as a line between the listing and the comment. The other way round no
    // border would be left.
    extraCommentLine->setStyleSheet(QStringLiteral(
        "color: rgb(205, 139, 51);\nselection-background-color: rgb(64, 64, 64);\nbackground-color: rgb(31, 31, 39);\n"
        "border: none;\nborder-top: 1px solid rgb(64, 64, 64);"));
    pageLayout->addWidget(extraCommentLine);
    mainViews->addWidget(listingPage);
}

// A resource file in the listing's place and colours: a line that says what
// it is, then its XML text, its picture or its first bytes in hex.
void Corvane::SetUpResourcePage()
{
    // One style string shared by the XML and the hex view, so that a change of colour reaches
    // both. The picture area needs just the background and has its own.
    const QString dark = QStringLiteral(
        "background-color: rgb(31, 31, 39);\ncolor: rgb(207, 191, 173);\nselection-background-color: rgb(64,64,64);");
    resourcePage = new QWidget(mainViews);
    resourcePage->setObjectName(QStringLiteral("resourcePage"));
    auto* pageLayout = new QVBoxLayout(resourcePage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    resourceTitle = new QLabel(resourcePage);
    resourceTitle->setObjectName(QStringLiteral("resourceTitle"));
    // Plain text keeps Qt from reading markup in the title: a name with angle brackets in it is
    // shown as written.
    resourceTitle->setTextFormat(Qt::PlainText);
    resourceTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resourceTitle->setContentsMargins(6, 3, 6, 3);
    resourceTitle->setStyleSheet(QStringLiteral("color: rgb(205, 139, 51);\nbackground-color: rgb(31, 31, 39);\n"
                                                "border-bottom: 1px solid rgb(64, 64, 64);"));
    pageLayout->addWidget(resourceTitle);
    // A second stack inside the page: mainViews chooses between listing and resource, this one
    // chooses how the resource is shown. Its indexes follow the order of adding: XML 0, picture 1,
    // hex 2.
    resourceViews = new QStackedWidget(resourcePage);
    resourceViews->setObjectName(QStringLiteral("resourceViews"));

    xmlView = new QListView(resourceViews);
    xmlView->setObjectName(QStringLiteral("xmlView"));
    xmlView->setFont(QFont(QStringLiteral("Courier New"), 10));
    xmlView->setStyleSheet(dark);
    xmlView->setPalette(corvane::DarkPalette(xmlView->palette()));
    // Tells Qt that the lines are all of one size, so it measures one of them instead of each,
    // which matters for a long file. The model must keep to that and give no line a height of its
    // own.
    xmlView->setUniformItemSizes(true);
    xmlView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    xmlView->setSelectionMode(QAbstractItemView::SingleSelection);
    xmlView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    resourceViews->addWidget(xmlView);

    imageArea = new QScrollArea(resourceViews);
    imageArea->setObjectName(QStringLiteral("imageView"));
    imageArea->setStyleSheet(QStringLiteral("background-color: rgb(31, 31, 39);"));
    imageArea->setAlignment(Qt::AlignCenter);
    imageLabel = new QLabel(imageArea);
    imageLabel->setObjectName(QStringLiteral("imageLabel"));
    imageLabel->setAlignment(Qt::AlignCenter);
    imageArea->setWidget(imageLabel);
    // Lets the label grow to fill the area, so its own alignment centres a small picture: one 48
    // pixels wide in an area of 400 has 176 free on each side. An unscaled picture larger than the
    // area keeps its size and is scrolled.
    imageArea->setWidgetResizable(true);
    resourceViews->addWidget(imageArea);

    hexView = new QTableView(resourceViews);
    hexView->setObjectName(QStringLiteral("hexView"));
    hexView->setFont(QFont(QStringLiteral("Courier New"), 10));
    hexView->setStyleSheet(dark);
    hexView->setPalette(corvane::DarkPalette(hexView->palette()));
    hexView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    hexView->setSelectionBehavior(QAbstractItemView::SelectRows);
    hexView->setShowGrid(false);
    hexView->setWordWrap(false);
    hexView->verticalHeader()->setVisible(false);
    // The minimum is lowered here too, so that the hex rows can have the same 16 pixels as the
    // listing's.
    hexView->verticalHeader()->setMinimumSectionSize(16);
    hexView->verticalHeader()->setDefaultSectionSize(16);
    hexView->horizontalHeader()->setStretchLastSection(true);
    resourceViews->addWidget(hexView);

    pageLayout->addWidget(resourceViews);
    mainViews->addWidget(resourcePage);
}

// A line over the listing, where the eye is, for what must not be missed in
// the log: red, wrapped however long, hidden until there is something to say.
void Corvane::SetUpMessageBar()
{
    // Its parent is listingPane, which must exist by now; the caller puts it into the layout above
    // mainViews.
    messageBar = new QWidget(listingPane);
    messageBar->setObjectName(QStringLiteral("messageBar"));
    // Makes the widget paint the background that its style sheet gives it.
    messageBar->setAttribute(Qt::WA_StyledBackground);
    // The selector matches the object name set above, so the two must change together. It limits
    // the red to the bar itself, while the second rule colours the text of the label and the
    // button inside it.
    messageBar->setStyleSheet(QStringLiteral("#messageBar {background-color: rgb(110, 40, 40);}\n"
                                             "QLabel, QToolButton {color: rgb(240, 225, 210);}"));
    auto* layout = new QHBoxLayout(messageBar);
    layout->setContentsMargins(6, 4, 4, 4);
    messageText = new QLabel(messageBar);
    messageText->setObjectName(QStringLiteral("messageText"));
    messageText->setWordWrap(true);
    // Messages may hold paths and other text from outside; as plain text they are shown literally
    // and not taken for markup.
    messageText->setTextFormat(Qt::PlainText);
    messageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(messageText);
    messageClose = new QToolButton(messageBar);
    messageClose->setObjectName(QStringLiteral("messageClose"));
    messageClose->setAutoRaise(true);
    // Aligned to the top, so the button stays beside the first line when a message wraps over
    // several.
    layout->addWidget(messageClose, 0, Qt::AlignTop);
    // Hides the bar and leaves its text as it is. To show a later message, the code has to set the
    // text and show the bar again.
    QObject::connect(messageClose, &QToolButton::clicked, messageBar, &QWidget::hide);
    // An explicit hide is remembered, so the bar stays hidden when the window is shown together
    // with its children.
    messageBar->hide();
}

// The uses of what was last asked about, in a pane below the listing and the
// log, hidden until it has something to show. Search everywhere fills a pane
// of its own in the same place; with both open, a tab chooses between them,
// so that each keeps the window's whole width to show its lines.
void Corvane::SetUpUsages(QMainWindow* window)
{
    searchDock = new QDockWidget(window);
    searchDock->setObjectName(QStringLiteral("searchDock"));
    // Floating is left out of the features, so the pane can be closed and moved but not torn off
    // into a window of its own. The same holds for the other docks.
    searchDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    searchDock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    window->addDockWidget(Qt::BottomDockWidgetArea, searchDock);
    // Hidden after it was added: the dock keeps its place in the layout and appears there when
    // shown.
    searchDock->hide();

    usagesDock = new QDockWidget(window);
    usagesDock->setObjectName(QStringLiteral("usagesDock"));
    usagesDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    usagesDock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    // The uses, narrowed to one kind by the box above them.
    auto* usagesPane = new QWidget(usagesDock);
    auto* usagesLayout = new QVBoxLayout(usagesPane);
    usagesLayout->setContentsMargins(0, 0, 0, 0);
    usagesLayout->setSpacing(2);
    usageKinds = new QComboBox(usagesPane);
    usageKinds->setObjectName(QStringLiteral("usageKinds"));
    // The box is as wide as its longest entry and changes width when its entries do; the left
    // alignment below keeps the layout from stretching it over the pane.
    usageKinds->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    usagesLayout->addWidget(usageKinds, 0, Qt::AlignLeft);
    usagesView = new QTableView(usagesPane);
    usagesView->setObjectName(QStringLiteral("usagesView"));
    usagesView->setFont(QFont(QStringLiteral("Courier New"), 10));
    usagesView->setPalette(corvane::DarkPalette(usagesView->palette()));
    usagesView->setStyleSheet(QStringLiteral(
        "background-color: rgb(31, 31, 39);\ncolor: rgb(207, 191, 173);\nselection-background-color: rgb(64,64,64);"));
    usagesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    usagesView->setSelectionMode(QAbstractItemView::SingleSelection);
    usagesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    usagesView->setShowGrid(false);
    usagesView->setWordWrap(false);
    // A text too wide for its column loses its middle and keeps its beginning and its end.
    usagesView->setTextElideMode(Qt::ElideMiddle);
    usagesView->verticalHeader()->setVisible(false);
    usagesView->horizontalHeader()->setStretchLastSection(true);
    usagesLayout->addWidget(usagesView);
    usagesDock->setWidget(usagesPane);
    window->addDockWidget(Qt::BottomDockWidgetArea, usagesDock);
    usagesDock->hide();
    // Puts the second dock on a tab over the first, so both must already have been added to the
    // window.
    window->tabifyDockWidget(usagesDock, searchDock);
    // Follows the placing of usagesDock, because the bookmarks are put on a tab with it.
    SetUpBookmarks(window);
    SetUpBytecode(window);
}

// The bytecode in a dark pane right of the listing, in the listing's font,
// hidden until asked for: the lines, and under them the bytes of the
// selected line's code item.
void Corvane::SetUpBytecode(QMainWindow* window)
{
    bytecodeDock = new QDockWidget(window);
    bytecodeDock->setObjectName(QStringLiteral("bytecodeDock"));
    // No allowed areas are set, so unlike the usages and the search this pane can be docked on all
    // four sides.
    bytecodeDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    bytecodeSplitter = new QSplitter(Qt::Vertical, bytecodeDock);
    bytecodeSplitter->setObjectName(QStringLiteral("bytecodeSplitter"));
    // Gives both views the same look. It reads bytecodeSplitter when it is called, so the splitter
    // has to be made first. What differs between the two is set on the returned view.
    const auto linesView = [this](const char* name) {
        auto* view = new QTableView(bytecodeSplitter);
        view->setObjectName(QLatin1String(name));
        view->setFont(QFont(QStringLiteral("Courier New"), 10));
        view->setPalette(corvane::DarkPalette(view->palette()));
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setShowGrid(false);
        view->setWordWrap(false);
        // One column, wider than the pane: scrolled by pixels, or it would not scroll sideways at all.
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->horizontalHeader()->setVisible(false);
        view->verticalHeader()->setVisible(false);
        // The same row height as the listing's, so equally many lines fit the same height in both.
        view->verticalHeader()->setMinimumSectionSize(16);
        view->verticalHeader()->setDefaultSectionSize(16);
        return view;
    };
    bytecodeView = linesView("bytecodeView");
    bytecodeHexView = linesView("bytecodeHexView");
    // Replaces the single selection the lambda has set: a click on the bytes selects nothing, and
    // the selection stays a matter of the lines above.
    bytecodeHexView->setSelectionMode(QAbstractItemView::NoSelection);
    bytecodeSplitter->addWidget(bytecodeView);
    bytecodeSplitter->addWidget(bytecodeHexView);
    // The indexes are the order of the two addWidget calls: 0 the lines, 1 the bytes. With equal
    // size hints the lines start three times as high, for example 300 of 400 pixels against 100.
    bytecodeSplitter->setStretchFactor(0, 3);
    bytecodeSplitter->setStretchFactor(1, 1);
    bytecodeDock->setWidget(bytecodeSplitter);
    window->addDockWidget(Qt::RightDockWidgetArea, bytecodeDock);
    bytecodeDock->hide();
}

// The bookmarks, with the notes that went stale, in a pane at the left under
// the tree, hidden until asked for or a bookmark is made.
void Corvane::SetUpBookmarks(QMainWindow* window)
{
    bookmarksDock = new QDockWidget(window);
    bookmarksDock->setObjectName(QStringLiteral("bookmarksDock"));
    bookmarksDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    bookmarksView = new QTableView(bookmarksDock);
    bookmarksView->setObjectName(QStringLiteral("bookmarksView"));
    bookmarksView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    bookmarksView->setSelectionMode(QAbstractItemView::SingleSelection);
    bookmarksView->setSelectionBehavior(QAbstractItemView::SelectRows);
    bookmarksView->setShowGrid(false);
    bookmarksView->setWordWrap(false);
    bookmarksView->setTextElideMode(Qt::ElideMiddle);
    bookmarksView->verticalHeader()->setVisible(false);
    // Rows take the height their contents ask for, in contrast to the fixed rows of the listing,
    // so a text with line breaks is not cut to one line.
    bookmarksView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    bookmarksView->horizontalHeader()->setStretchLastSection(true);
    bookmarksDock->setWidget(bookmarksView);
    // The pane starts in the bottom dock area and shares the tabs of the usages and the search. It
    // has no allowed areas set, so it can be moved to any side.
    window->addDockWidget(Qt::BottomDockWidgetArea, bookmarksDock);
    bookmarksDock->hide();
    window->tabifyDockWidget(usagesDock, bookmarksDock);
}

// Adds the same QAction objects to menus and toolbar, so enabling, ticking or renaming one shows
// in both places. Each action goes into a menu, which is also what brings its shortcut to life in
// the window; one left out here would have a shortcut that does nothing.
void Corvane::SetUpMenusAndToolbar(QMainWindow* window)
{
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuFile = new QMenu(menuBar);
    menuFile->setObjectName(QStringLiteral("menuFile"));
    // Gets no entries here, just its place in the File menu.
    menuRecent = new QMenu(menuFile);
    menuEdit = new QMenu(menuBar);
    menuEdit->setObjectName(QStringLiteral("menuEdit"));
    menuRecent->setObjectName(QStringLiteral("menuRecent"));
    menuView = new QMenu(menuBar);
    menuView->setObjectName(QStringLiteral("menuView"));
    menuSearch = new QMenu(menuBar);
    menuSearch->setObjectName(QStringLiteral("menuSearch"));
    menuShow = new QMenu(menuBar);
    menuShow->setObjectName(QStringLiteral("menuShow"));
    menuGo = new QMenu(menuBar);
    menuGo->setObjectName(QStringLiteral("menuGo"));
    menuAbout = new QMenu(menuBar);
    menuAbout->setObjectName(QStringLiteral("menuAbout"));
    window->setMenuBar(menuBar);

    mainToolBar = new QToolBar(window);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setContextMenuPolicy(Qt::NoContextMenu);
    // Fixed at the top: it can be neither dragged nor docked elsewhere.
    mainToolBar->setMovable(false);
    mainToolBar->setAllowedAreas(Qt::TopToolBarArea);
    mainToolBar->setIconSize(QSize(16, 16));
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);

    // One list for the Show menu and the toolbar, which keeps both in the same order.
    const QList<QAction*> tableActions{actionHeader_item, actionMap_list, actionString_id_item,
                                       actionType_id_item, actionProto_id_item, actionField_id_item,
                                       actionMethod_id_item};
    // The order of these calls is the order of the menus along the bar, whatever order they were
    // created in.
    menuBar->addAction(menuFile->menuAction());
    menuBar->addAction(menuEdit->menuAction());
    menuBar->addAction(menuView->menuAction());
    menuBar->addAction(menuShow->menuAction());
    menuBar->addAction(menuSearch->menuAction());
    menuBar->addAction(menuGo->menuAction());
    menuBar->addAction(menuAbout->menuAction());
    menuFile->addAction(actionOpen);
    menuFile->addMenu(menuRecent);
    menuFile->addAction(actionCompare_with);
    menuFile->addSeparator();
    menuFile->addActions({actionSave_project_as, actionImport_mapping, actionExport_mapping});
    menuFile->addSeparator();
    menuFile->addAction(actionClear_cache);
    menuFile->addSeparator();
    menuFile->addAction(actionExit);
    menuShow->addActions(tableActions);
    menuShow->addSeparator();
    menuShow->addAction(actionApp_overview);
    menuView->addAction(actionPackage_tree);
    menuView->addAction(actionShow_original_names);
    menuView->addAction(actionBookmarks);
    menuView->addAction(actionBytecode);
    menuView->addAction(actionStructured_code);
    menuView->addSeparator();
    menuView->addActions({actionZoom_in, actionZoom_out, actionZoom_reset});
    menuSearch->addActions({actionFind, actionSearch_text_right, actionSearch_text_left});
    menuSearch->addSeparator();
    menuSearch->addAction(actionSearch_everywhere);
    menuGo->addActions({actionBack, actionForward});
    menuGo->addSeparator();
    menuGo->addActions({actionGo_to_definition, actionFind_usages, actionQuick_open});
    menuEdit->addActions({actionUndo, actionRedo});
    menuEdit->addSeparator();
    menuEdit->addActions({actionRename, actionComment, actionBookmark});
    menuAbout->addAction(actionAbout);
    mainToolBar->addActions({actionBack, actionForward});
    mainToolBar->addSeparator();
    mainToolBar->addActions(tableActions);
    mainToolBar->addSeparator();
    // Backward stands left of forward on the toolbar, the way the directions point; the Search
    // menu lists forward first.
    mainToolBar->addAction(actionSearch_text_left);
    mainToolBar->addAction(actionSearch_text_right);
}

// Sets texts, tooltips and shortcuts and creates nothing, so it can run again after a change of
// language. Each pointer it uses must be filled, so a new action or pane needs its set-up step to
// run before this.
void Corvane::retranslateUi(QMainWindow* window)
{
    // "Corvane" is the context under which translations are looked up. With another context the
    // lookups would miss and the source texts would be shown.
    auto tr = [](const char* text) { return QCoreApplication::translate("Corvane", text); };
    window->setWindowTitle(tr("     Corvane"));
    actionOpen->setText(tr("Open"));
    // The shortcut goes through translation like the text, so a language may choose another key;
    // the translated string must still be one that QKeySequence can parse.
    actionOpen->setShortcut(QKeySequence(tr("Alt+O")));
    actionExit->setText(tr("Exit"));
    actionExit->setShortcut(QKeySequence(tr("Alt+E")));
    actionHeader_item->setText(tr("header_item"));
    actionHeader_item->setShortcut(QKeySequence(tr("Alt+H")));
    actionMap_list->setText(tr("map_list"));
    actionMap_list->setShortcut(QKeySequence(tr("Alt+L")));
    actionString_id_item->setText(tr("string_id_item"));
    actionString_id_item->setShortcut(QKeySequence(tr("Alt+S")));
    actionType_id_item->setText(tr("type_id_item"));
    actionType_id_item->setShortcut(QKeySequence(tr("Alt+T")));
    actionProto_id_item->setText(tr("proto_id_item"));
    actionProto_id_item->setShortcut(QKeySequence(tr("Alt+P")));
    actionField_id_item->setText(tr("field_id_item"));
    actionField_id_item->setShortcut(QKeySequence(tr("Alt+F")));
    actionMethod_id_item->setText(tr("method_id_item"));
    actionMethod_id_item->setShortcut(QKeySequence(tr("Alt+M")));
    actionMethod_id_item->setToolTip(tr("Display method_id_item strcture list"));
    actionSearch_text_right->setText(tr("search_text_right"));
    actionSearch_text_right->setToolTip(tr("Search text forward"));
    actionSearch_text_left->setText(tr("search_text_left"));
    actionSearch_text_left->setToolTip(tr("Search text backward"));
    actionAbout->setText(tr("About..."));
    actionBack->setText(tr("Back"));
    actionBack->setShortcut(QKeySequence(tr("Alt+Left")));
    actionBack->setToolTip(tr("Back to where you were before the last jump"));
    actionForward->setText(tr("Forward"));
    actionForward->setShortcut(QKeySequence(tr("Alt+Right")));
    actionForward->setToolTip(tr("Forward again"));
    actionGo_to_definition->setText(tr("Go to definition"));
    actionGo_to_definition->setShortcut(QKeySequence(tr("F2")));
    actionFind_usages->setText(tr("Find usages"));
    actionFind_usages->setShortcut(QKeySequence(tr("Ctrl+Shift+U")));
    actionQuick_open->setText(tr("Quick open..."));
    actionQuick_open->setShortcut(QKeySequence(tr("Ctrl+N")));
    actionCompare_with->setText(tr("Compare with..."));
    actionApp_overview->setText(tr("App overview"));
    actionApp_overview->setShortcut(QKeySequence(tr("Ctrl+I")));
    actionFind->setText(tr("Find..."));
    // The platform's own key for Find, for instance Ctrl+F on Windows.
    actionFind->setShortcut(QKeySequence::Find);
    // Built from key codes and not from a translated string, so F3 and Shift+F3 are the same in
    // all languages.
    actionSearch_text_right->setShortcuts({QKeySequence(Qt::Key_F3)});
    actionSearch_text_left->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    actionSearch_everywhere->setText(tr("Search everywhere..."));
    actionSearch_everywhere->setShortcut(QKeySequence(tr("Ctrl+Shift+F")));
    actionPackage_tree->setText(tr("Classes by package"));
    treeFilter->setPlaceholderText(tr("Filter classes"));
    actionZoom_in->setText(tr("Zoom in"));
    // Two keys for one action: on many keyboards the plus sign needs Shift, and Ctrl+= lets the
    // same key work without it. In "Ctrl++" the last plus is the key itself.
    actionZoom_in->setShortcuts({QKeySequence(tr("Ctrl+=")), QKeySequence(tr("Ctrl++"))});
    actionZoom_out->setText(tr("Zoom out"));
    actionZoom_out->setShortcut(QKeySequence(tr("Ctrl+-")));
    actionZoom_reset->setText(tr("Normal size"));
    actionZoom_reset->setShortcut(QKeySequence(tr("Ctrl+0")));
    usagesDock->setWindowTitle(tr("Usages"));
    bookmarksDock->setWindowTitle(tr("Bookmarks"));
    actionRename->setText(tr("Rename..."));
    // A single letter without a modifier. An editable text field with the focus takes such a key
    // before the shortcut does, so an N typed into the tree filter is still a letter; the same
    // goes for the semicolon below.
    actionRename->setShortcut(QKeySequence(Qt::Key_N));
    actionComment->setText(tr("Comment..."));
    actionComment->setShortcut(QKeySequence(Qt::Key_Semicolon));
    actionBookmark->setText(tr("Bookmark"));
    actionBookmark->setShortcut(QKeySequence(tr("Ctrl+D")));
    actionUndo->setText(tr("Undo"));
    actionUndo->setShortcut(QKeySequence(tr("Ctrl+Z")));
    actionRedo->setText(tr("Redo"));
    actionRedo->setShortcut(QKeySequence(tr("Ctrl+Shift+Z")));
    actionShow_original_names->setText(tr("Show original names"));
    actionBookmarks->setText(tr("Bookmarks"));
    actionBookmarks->setShortcut(QKeySequence(tr("Ctrl+Shift+D")));
    actionBytecode->setText(tr("Bytecode"));
    actionBytecode->setShortcut(QKeySequence(tr("Ctrl+B")));
    // The dock's title is set apart from the action's text, so the two have to be changed together
    // to stay alike.
    bytecodeDock->setWindowTitle(tr("Bytecode"));
    actionStructured_code->setText(tr("Structured code"));
    actionStructured_code->setShortcut(QKeySequence(tr("Ctrl+Shift+S")));
    actionSave_project_as->setText(tr("Save project as..."));
    actionImport_mapping->setText(tr("Import mapping..."));
    actionExport_mapping->setText(tr("Export mapping..."));
    actionClear_cache->setText(tr("Clear cache"));
    menuEdit->setTitle(tr("Edit"));
    messageClose->setText(tr("Dismiss"));
    messageClose->setToolTip(tr("Hide this message; the log keeps it"));
    searchDock->setWindowTitle(tr("Search everywhere"));
    emptyHint->setText(tr("Open or drop a DEX file or an app"));
    // The menu titles have no ampersand, so the menus claim no Alt keys. That leaves Alt+F to
    // field_id_item and Alt+S to string_id_item; a mnemonic on File or Search would compete with
    // them.
    menuFile->setTitle(tr("File"));
    menuRecent->setTitle(tr("Recent"));
    menuView->setTitle(tr("View"));
    menuSearch->setTitle(tr("Search"));
    menuShow->setTitle(tr("Show"));
    menuGo->setTitle(tr("Go"));
    menuAbout->setTitle(tr("About"));
}

} // namespace Ui
