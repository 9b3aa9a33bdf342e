#include "gui/MainWindow.h"

#include "gui/BytecodePane.h"

#include "gui/AppOverviewDialog.h"
#include "gui/ClassBrowser.h"
#include "gui/ComparisonDialog.h"
#include "gui/FontZoom.h"
#include "gui/ListingPane.h"
#include "gui/ListingProgress.h"
#include "gui/MainWindowUi.h"
#include "gui/NoteActions.h"
#include "apk/AndroidManifest.h"
#include "gui/QuickOpenDialog.h"
#include "gui/ReferenceNavigator.h"
#include "gui/ResourceBrowser.h"
#include "gui/ResourcePane.h"
#include "gui/SearchEverywherePane.h"
#include "gui/StructureDialog.h"
#include "gui/StructureDialogs.h"
#include "session/ListingCache.h"
#include "session/RenameImpact.h"

#include <QtCore/QDir>
#include <utility>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QShortcut>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>

using corvane::Location;
using corvane::StructureTableId;
using corvane::Target;

namespace {

const char kHorizontalScrollBarStyle[] = "QScrollBar:horizontal {border: 2px; height: 14px;}";
const char kVerticalScrollBarStyle[] = "QScrollBar:vertical {border: 2px; width: 14px;}";

} // namespace

Corvane::Corvane(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::Corvane>())
{
    ui->setupUi(this);
    ui->classTreeView->setModel(&classes);
    for (QAbstractScrollArea* view : {static_cast<QAbstractScrollArea*>(ui->listingView),
                                      static_cast<QAbstractScrollArea*>(ui->logView)}) {
        view->horizontalScrollBar()->setStyleSheet(QLatin1String(kHorizontalScrollBarStyle));
        view->verticalScrollBar()->setStyleSheet(QLatin1String(kVerticalScrollBarStyle));
    }
    AddToolbarFields();
    listingPane = new corvane::ListingPane(ui->listingView, methodCombo, searchEdit, ui->extraCommentLine, this);
    browser = new corvane::ClassBrowser(ui->classTreeView, ui->treeFilter, classes, *listingPane, ui->actionBack,
                                        ui->actionForward, this);
    navigator = new corvane::ReferenceNavigator(*browser, *listingPane, ui->usagesDock, ui->usageKinds, ui->usagesView,
                                                this, this);
    bytecodePane = new corvane::BytecodePane(ui->bytecodeDock, ui->bytecodeView, ui->bytecodeHexView, ui->listingView,
                                             *browser, *listingPane, this);
    resourcePane = new corvane::ResourcePane(
        {ui->resourceTitle, ui->resourceViews, ui->xmlView, ui->imageArea, ui->imageLabel, ui->hexView}, this);
    resourceFileBrowser = new corvane::ResourceBrowser(ui->classTreeView, ui->treeFilter, classes, *resourcePane,
                                                       ui->mainViews, ui->listingPage, ui->resourcePage, this);
    noteActions = new corvane::NoteActions(
        {ui->actionRename, ui->actionComment, ui->actionBookmark, ui->actionUndo, ui->actionRedo,
         ui->actionShow_original_names, ui->actionBookmarks, ui->actionSave_project_as, ui->actionImport_mapping,
         ui->actionExport_mapping},
        {ui->classTreeView, ui->bookmarksDock, ui->bookmarksView, this}, *browser, classes, *listingPane, this);
    noteActions->notes().setAsk([this](const QString& question) {
        return QMessageBox::question(this, tr("Project"), question) == QMessageBox::Yes;
    });
    dialogs = new corvane::StructureDialogs(this);
    dialogs->setUsageRows([this](Target target) { return navigator->UsageRows(target); });
    searchPane = new corvane::SearchEverywherePane(ui->searchDock, this);
    listings = new corvane::ListingProgress(this, this);
    navigator->setListings(listings);
    searchPane->setListings(listings);
    dialogs->setListings(listings);
    connect(listings, &corvane::ListingProgress::Ended, this, &Corvane::ShowWrittenListings);
    noteActions->notes().setBeforeNamesChange([this] { WaitForListingsBeforeRename(); });
    ConnectActions();
    ConnectFollowing();
    AddContextMenus();
    UpdateFileActions();
    lastFolder = settings.lastFolder();
    ui->actionPackage_tree->setChecked(settings.packageTree());
    ui->actionBytecode->setChecked(settings.bytecodePane());
    ui->actionStructured_code->setChecked(settings.structuredCode());
    zoom = corvane::ClampZoom(settings.zoom());
    ZoomViews();
    UpdateRecentMenu();

    chooseFile = [](QWidget* parent, const QString& title, const QString& startFolder) {
        return QFileDialog::getOpenFileName(parent, title, startFolder,
                                            tr("DEX files and apps (*.dex *.apk *.aab *.apks *.xapk *.jar *.zip);;"
                                               "All files (*)"));
    };
    setAcceptDrops(true);
}

// The views let go of the session before it removes its listings.
Corvane::~Corvane()
{
    searchPane->Stop();
    listings->LetGo();
    noteActions->notes().FinishReview();
    if (cacheTrim.valid())
        cacheTrim.wait();
    abandonedComparisons.clear();  // each waits for its comparison's end
    classes.Clear();
    listingPane->Clear();
    resourcePane->Clear();
    session.reset();
}

// The method box fills the toolbar's free width before the search buttons;
// the search field stands between them.
void Corvane::AddToolbarFields()
{
    methodCombo = new QComboBox(ui->mainToolBar);
    methodCombo->setObjectName(QStringLiteral("methodCombo"));
    ui->mainToolBar->insertWidget(ui->actionSearch_text_left, methodCombo);
    QSizePolicy comboPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    comboPolicy.setHorizontalStretch(1);
    methodCombo->setSizePolicy(comboPolicy);
    methodCombo->setVisible(true);
    ui->mainToolBar->insertSeparator(ui->actionSearch_text_left);

    searchEdit = new QLineEdit(ui->mainToolBar);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    ui->mainToolBar->insertWidget(ui->actionSearch_text_right, searchEdit);
    searchEdit->setVisible(true);
}

void Corvane::ConnectActions()
{
    connect(ui->actionOpen, &QAction::triggered, this, &Corvane::ChooseAndOpenFile);
    connect(ui->actionClear_cache, &QAction::triggered, this, &Corvane::ClearCache);
    const std::pair<QAction*, StructureTableId> tables[] = {
        {ui->actionHeader_item, StructureTableId::Header},     {ui->actionMap_list, StructureTableId::MapList},
        {ui->actionString_id_item, StructureTableId::StringIds}, {ui->actionType_id_item, StructureTableId::TypeIds},
        {ui->actionProto_id_item, StructureTableId::ProtoIds}, {ui->actionField_id_item, StructureTableId::FieldIds},
        {ui->actionMethod_id_item, StructureTableId::MethodIds},
    };
    for (const auto& [action, id] : tables)
        connect(action, &QAction::triggered, this, [this, table = id] { ShowStructureTable(table); });
    connect(ui->actionAbout, &QAction::triggered, this, &Corvane::ShowAbout);
    connect(browser, &corvane::ClassBrowser::DexShown, this, &Corvane::FollowDex);
    connect(browser, &corvane::ClassBrowser::ListingChosen, resourceFileBrowser, &corvane::ResourceBrowser::ShowListing);
    connect(ui->actionPackage_tree, &QAction::toggled, this, [this](bool packages) {
        classes.SetPackageMode(packages);
        settings.setPackageTree(packages);
        browser->FollowRearrangedTree();
    });
    connect(ui->treeFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        classes.SetFilter(text);
        browser->FollowRearrangedTree();
    });
    connect(methodCombo, qOverload<int>(&QComboBox::activated), listingPane, &corvane::ListingPane::GoToHeading);
    connect(ui->actionSearch_text_right, &QAction::triggered, listingPane, &corvane::ListingPane::SearchForward);
    connect(searchEdit, &QLineEdit::returnPressed, listingPane, &corvane::ListingPane::SearchForward);
    connect(ui->actionSearch_text_left, &QAction::triggered, listingPane, &corvane::ListingPane::SearchBackward);
    connect(listingPane, &corvane::ListingPane::Said, this, &Corvane::Log);
    connect(ui->actionFind, &QAction::triggered, this, [this] {
        searchEdit->setFocus(Qt::ShortcutFocusReason);
        searchEdit->selectAll();
    });
    // Escape in the search field goes back to the listing.
    auto* backToListing = new QShortcut(QKeySequence(Qt::Key_Escape), searchEdit, nullptr, nullptr, Qt::WidgetShortcut);
    connect(backToListing, &QShortcut::activated, this, [this] { ui->listingView->setFocus(Qt::ShortcutFocusReason); });
    // What the listing's search field holds is where a wider search starts.
    connect(ui->actionSearch_everywhere, &QAction::triggered, this, [this] { searchPane->Open(searchEdit->text()); });
    connect(searchPane, &corvane::SearchEverywherePane::Chosen, this, &Corvane::GoTo);
    connect(ui->actionQuick_open, &QAction::triggered, this, &Corvane::QuickOpen);
    connect(ui->actionApp_overview, &QAction::triggered, this, &Corvane::ShowOverview);
    connect(ui->actionCompare_with, &QAction::triggered, this, [this] {
        if (const QString path = chooseFile(this, tr("Compare with an older version"), lastFolder); !path.isEmpty())
            CompareWith(path);
    });
    connect(ui->actionZoom_in, &QAction::triggered, this, [this] { SetZoom(zoom + 1); });
    connect(ui->actionZoom_out, &QAction::triggered, this, [this] { SetZoom(zoom - 1); });
    connect(ui->actionZoom_reset, &QAction::triggered, this, [this] { SetZoom(0); });
    for (QWidget* view : {ui->listingView->viewport(), ui->classTreeView->viewport(), ui->usagesView->viewport(),
                          static_cast<QWidget*>(ui->logView->viewport()), ui->xmlView->viewport(),
                          ui->hexView->viewport()})
        view->installEventFilter(this);
}

// Every jump remembers where it left: a class chosen in the tree, the method
// box, a goto, a search hit, a definition, a usage, a quick open.
void Corvane::ConnectFollowing()
{
    // A double-click follows a goto, or else goes to the definition of what the row names; Ctrl+click too.
    connect(ui->listingView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (listing().LabelRowFor(index.row()))
            listingPane->FollowGoto(index.row());
        else
            navigator->GoToDefinition(index.row());
    });
    connect(ui->listingView, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
            navigator->GoToDefinition(index.row());
    });
    connect(navigator, &corvane::ReferenceNavigator::Said, this, &Corvane::Log);
    connect(navigator, &corvane::ReferenceNavigator::XmlLineChosen, resourceFileBrowser,
            &corvane::ResourceBrowser::GoTo);
    connect(navigator, &corvane::ReferenceNavigator::ResourceEntryWanted, resourceFileBrowser,
            &corvane::ResourceBrowser::ShowEntry);
    connect(browser, &corvane::ClassBrowser::DefinitionWanted, navigator,
            &corvane::ReferenceNavigator::GoToDefinitionOf);
    connect(dialogs, &corvane::StructureDialogs::UsagesWanted, this,
            [this](Target target) { navigator->FindUsages(browser->shownDex(), target); });
    connect(dialogs, &corvane::StructureDialogs::DefinitionWanted, this,
            [this](Target target) { navigator->GoToDefinitionOf(browser->shownDex(), target); });
    connect(dialogs, &corvane::StructureDialogs::ListingRowWanted, this, &Corvane::GoTo);
    connect(ui->actionBack, &QAction::triggered, browser, &corvane::ClassBrowser::Back);
    connect(ui->actionForward, &QAction::triggered, browser, &corvane::ClassBrowser::Forward);
    connect(ui->actionGo_to_definition, &QAction::triggered, this,
            [this] { navigator->GoToDefinition(listingPane->currentRow()); });
    connect(ui->actionFind_usages, &QAction::triggered, this, &Corvane::FindUsagesOfFocus);
    connect(dialogs, &corvane::StructureDialogs::RenameWanted, this,
            [this](Target target) { noteActions->RenameTarget(browser->shownDex(), target); });
    connect(noteActions, &corvane::NoteActions::Said, this, &Corvane::Log);
    connect(ui->actionBytecode, &QAction::toggled, this, [this](bool shown) {
        bytecodePane->SetShown(shown);
        settings.setBytecodePane(shown);
    });
    connect(ui->actionStructured_code, &QAction::toggled, this, [this](bool structured) {
        browser->SetBodies(structured ? corvane::MethodBodies::Structured : corvane::MethodBodies::Plain);
        settings.setStructuredCode(structured);
    });
    // Closed by its own button, the pane unchecks its action.
    connect(ui->bytecodeDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible && !ui->bytecodeDock->isVisibleTo(this))
            ui->actionBytecode->setChecked(false);
    });
    connect(&noteActions->notes(), &corvane::UserNotes::NamesChanged, this, &Corvane::ShowNewNames);
}

void Corvane::AddContextMenus()
{
    // Ctrl+C over the listing copies the selected rows; elsewhere it is the focused widget's own.
    copyRows = new QAction(tr("Copy rows"), ui->listingView);
    copyRows->setObjectName(QStringLiteral("actionCopy_rows"));
    copyRows->setShortcut(QKeySequence::Copy);
    copyRows->setShortcutContext(Qt::WidgetShortcut);
    ui->listingView->addAction(copyRows);
    connect(copyRows, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(listingPane->SelectedRowsText()); });
    AddListingMenu();
    AddTreeMenu();
    // A line of XML that names a resource finds its usages as a listing row does.
    ui->xmlView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->xmlView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(ui->xmlView);
        menu.addAction(ui->actionFind_usages);
        menu.exec(ui->xmlView->viewport()->mapToGlobal(at));
    });
}

void Corvane::AddListingMenu()
{
    ui->listingView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->listingView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = ui->listingView->indexAt(at);
        if (!index.isValid())
            return;
        if (!ui->listingView->selectionModel()->isRowSelected(index.row(), {}))
            ui->listingView->setCurrentIndex(index);
        QMenu menu(ui->listingView);
        menu.addAction(ui->actionGo_to_definition);
        menu.addAction(ui->actionFind_usages);
        menu.addSeparator();
        menu.addActions({ui->actionRename, ui->actionComment, ui->actionBookmark});
        menu.addSeparator();
        menu.addAction(copyRows);
        const int row = index.row();
        menu.addAction(tr("Copy extra comment"), this, [this, row] {
            QGuiApplication::clipboard()->setText(listing().ExtraComment(row));
        });
        const QString references = navigator->RowReferencesText(row);
        QAction* copyReference = menu.addAction(tr("Copy reference"), this, [references] {
            QGuiApplication::clipboard()->setText(references);
        });
        copyReference->setEnabled(!references.isEmpty());
        menu.exec(ui->listingView->viewport()->mapToGlobal(at));
    });
}

void Corvane::AddTreeMenu()
{
    ui->classTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->classTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = ui->classTreeView->indexAt(at);
        const corvane::TreeItem item = classes.ItemAt(index);
        if (const std::optional<uint32_t> resource = resourceFileBrowser->ResourceIdAt(index)) {
            QMenu menu(ui->classTreeView);
            const QAction* find = menu.addAction(ui->actionFind_usages->text());
            if (menu.exec(ui->classTreeView->viewport()->mapToGlobal(at)) == find)
                navigator->FindResourceUsages(*resource);
            return;
        }
        if (!item.target)
            return;
        QMenu menu(ui->classTreeView);
        QAction* find = menu.addAction(ui->actionFind_usages->text());
        QAction* rename = menu.addAction(ui->actionRename->text());
        const QAction* chosen = menu.exec(ui->classTreeView->viewport()->mapToGlobal(at));
        if (chosen == find)
            navigator->FindUsages(item.dex, *item.target);
        else if (chosen == rename)
            noteActions->RenameTarget(item.dex, *item.target);
    });
}

// The shortcut works on the tree item when the tree has the focus (a
// resource's entry too), on the line of XML when that has it, else on the
// listing row.
void Corvane::FindUsagesOfFocus()
{
    const QModelIndex current = ui->classTreeView->currentIndex();
    const corvane::TreeItem item = classes.ItemAt(current);
    std::optional<uint32_t> resource;
    if (ui->classTreeView->hasFocus() && item.target)
        navigator->FindUsages(item.dex, *item.target);
    else if (ui->classTreeView->hasFocus() && item.resourceNode)
        resource = resourceFileBrowser->ResourceIdAt(current);
    else if (ui->xmlView->hasFocus())
        resource = navigator->ChooseResource(resourcePane->SelectedReferences());
    else
        navigator->FindUsagesOfRow(listingPane->currentRow());
    if (resource)
        navigator->FindResourceUsages(*resource);
}

std::optional<Location> Corvane::here() const { return browser->here(); }
void Corvane::GoTo(const Location& to) { browser->GoTo(to); }
void Corvane::Back() { browser->Back(); }
void Corvane::Forward() { browser->Forward(); }
const corvane::NavigationHistory& Corvane::history() const { return browser->history(); }
QString Corvane::RowReferencesText(int row) const { return navigator->RowReferencesText(row); }
void Corvane::GoToDefinition(int row) { navigator->GoToDefinition(row); }
void Corvane::GoToDefinitionOf(size_t dex, Target target) { navigator->GoToDefinitionOf(dex, target); }
void Corvane::FindUsages(size_t dex, Target target) { navigator->FindUsages(dex, target); }
void Corvane::FindUsagesOfRow(int row) { navigator->FindUsagesOfRow(row); }
void Corvane::FindResourceUsages(uint32_t id) { navigator->FindResourceUsages(id); }
void Corvane::GoToUsage(int row) { navigator->GoToUsage(row); }
const corvane::UsageResultsModel& Corvane::usages() const { return navigator->usages(); }

void Corvane::QuickOpen()
{
    if (!session)
        return;
    if (!quickOpenDialog) {
        quickOpenDialog = new corvane::QuickOpenDialog(&quickOpen, this);
        connect(quickOpenDialog, &corvane::QuickOpenDialog::Chosen, this, &Corvane::GoTo);
    }
    quickOpenDialog->Start();
}

bool Corvane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() != 0)
                SetZoom(zoom + (wheel->angleDelta().y() > 0 ? 1 : -1));
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            button == Qt::BackButton ? Back() : Forward();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

const corvane::ListingModel& Corvane::listing() const
{
    return listingPane->model();
}

corvane::StructureDialog* Corvane::structureDialog(StructureTableId id) const
{
    return dialogs->dialog(id);
}

// Before a file is open there is nothing: an empty model, folder and index.
const corvane::DexModel& Corvane::dexModel() const
{
    static const corvane::DexModel kNone;
    return session ? session->dex(browser->shownDex()).model() : kNone;
}

quint32 Corvane::adler32() const
{
    return session ? session->dex(browser->shownDex()).file->loaded.computedAdler32 : 0;
}

QByteArray Corvane::sha1() const
{
    if (!session)
        return {};
    const std::array<uint8_t, 20>& sha1 = session->dex(browser->shownDex()).file->loaded.computedSha1;
    return QByteArray(reinterpret_cast<const char*>(sha1.data()), qsizetype(sha1.size()));
}

const corvane::ListingFolder& Corvane::listingFolder() const
{
    static const corvane::ListingFolder kNone;
    return session ? session->listingFolder() : kNone;
}

const corvane::AppReferences& Corvane::references() const
{
    static const corvane::AppReferences kNone;
    return session ? session->references() : kNone;
}

// The log keeps every message: nothing else writes into it.
void Corvane::Log(const QString& text)
{
    ui->logView->appendPlainText(text);
}

void Corvane::SayError(const QString& text)
{
    Log(QStringLiteral("[ERROR] ") + text);
    ui->messageText->setText(text);
    ui->messageBar->show();
}

void Corvane::ChooseAndOpenFile()
{
    const QString path = chooseFile(this, tr("Open dex file"), lastFolder);
    if (path.isEmpty()) {
        Log(tr("Select a .dex file"));
        return;
    }
    OpenFile(path);
}

// Large files take a while: a progress dialog shows up after half a second.
// Only once the file has opened do the open file's listings go (it may
// write to the very same folder), then the new one's are written. Cancelled,
// the open leaves the app open before: its listings are placed again.
corvane::Expected<corvane::WriteReport> Corvane::OpenSession(const QString& path)
{
    QProgressDialog progress(tr("Reading DEX files..."), tr("Cancel"), 0, 0, this);
    progress.setWindowTitle(tr("Opening %1").arg(QFileInfo(path).fileName()));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(true);
    std::atomic<bool> stop{false};
    const auto showProgress = [this, &progress, &stop, shownStep = corvane::OpenStep::ReadingDexFiles](
                                  corvane::OpenStep step, uint32_t done, uint32_t total) mutable {
        if (step != shownStep) {  // the label is laid out anew each time it is set
            progress.setLabelText(tr("Writing class listings..."));
            shownStep = step;
        }
        progress.setMaximum(int(total));
        progress.setValue(int(done));
        if (progress.wasCanceled() || (cancelOpen && cancelOpen(step)))
            stop = true;
    };
    noteActions->notes().ReadAhead(path.toStdString());
    corvane::Expected<std::unique_ptr<corvane::AppSession>> opened =
        corvane::AppSession::Open(path.toStdString(), showProgress);
    if (!opened)
        return corvane::Error{opened.error()};
    if (stop) {
        corvane::WriteReport cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    noteActions->SetApp(**opened);  // its names, before its listings are written
    searchPane->Stop();  // it reads the listings that go now
    listings->LetGo();
    if (session)
        session->RemoveListings();
    std::optional<corvane::WriteReport> kept;
    if (ShowsTreeFirst(**opened)) {
        kept = (*opened)->TakeKeptListings(CachePlace());
        if (!kept) {
            std::unique_ptr<corvane::AppSession> previous = std::exchange(session, std::move(*opened));
            listings->Start(*session, CachePlace());
            ShowApp();
            return corvane::WriteReport{};
        }
        KeepNamedListings(**opened, *kept);
    }
    const corvane::WriteReport written = kept ? *kept : WriteListings(**opened, showProgress, &stop);
    if (written.cancelled) {
        PlaceListingsAgain();
        return written;  // the new session goes with its listings
    }
    // The views let go of the open app before it goes.
    std::unique_ptr<corvane::AppSession> previous = std::exchange(session, std::move(*opened));
    ShowApp();
    return written;
}

// An app's listings are kept in the cache, with its own names: those the
// user gave go to the session's own files. A DEX file alone has its
// listings beside it, for this session only.
corvane::WriteReport Corvane::WriteListings(corvane::AppSession& opened, const corvane::OpenStepProgress& progress,
                                            const std::atomic<bool>* stop)
{
    if (!opened.isArchive() || settings.cacheFolder().isEmpty())
        return opened.WriteListings(corvane::ListingPlace::BesideFile(), corvane::RowIndex::Record, progress,
                                    corvane::FileNames::FilesOwn, stop);
    corvane::WriteReport written =
        opened.WriteListings(CachePlace(), corvane::RowIndex::Record, progress, corvane::FileNames::FilesOwn, stop);
    KeepNamedListings(opened, written);
    return written;
}

corvane::ListingPlace Corvane::CachePlace() const
{
    return corvane::ListingPlace::InCache(settings.cacheFolder().toStdString(),
                                          std::string("corvane-") + CORVANE_VERSION);
}

// An app of many classes shows its tree once its DEX files are read, and its
// listings are written behind it, unless the cache keeps them: those are
// taken at once. A DEX file alone, and an app written in less time than a
// progress display would be worth (about half a second), are written before
// they show.
bool Corvane::ShowsTreeFirst(const corvane::AppSession& opened) const
{
    return opened.isArchive() && !settings.cacheFolder().isEmpty() && opened.classCount() >= writingBehindFrom;
}

// Once the listings behind the tree are all written, the views that need
// them read them; cancelled, classes go on being rendered as they are shown.
void Corvane::ShowWrittenListings(const corvane::WriteReport& report)
{
    if (!session)
        return;
    corvane::WriteReport written = report;
    if (!written.cancelled) {
        KeepNamedListings(*session, written);
        browser->SetListingsWritten(true);
        quickOpen.SetApp(session.get());
        noteActions->ShowNotesOnListing();
    }
    ui->classTreeView->viewport()->update();
    FollowDex(browser->shownDex());
    LogOpened(QString::fromStdString(session->path()), written);
}

// Names change only once the listings being written with the names as they
// are have been written: they are written again with the new ones.
void Corvane::WaitForListingsBeforeRename()
{
    if (listings->state() != corvane::ListingProgress::State::Writing)
        return;
    Log(tr("[INFO] the names change once the listings are written: %1 of %2")
            .arg(listings->done())
            .arg(listings->total()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    listings->Finish();
    QApplication::restoreOverrideCursor();
}

// Listings kept in the cache, with the names the user gave, and the cache
// trimmed behind the window.
void Corvane::KeepNamedListings(corvane::AppSession& opened, corvane::WriteReport& written)
{
    if (written.cached.empty() || written.cancelled)
        return;
    const QString cache = settings.cacheFolder();
    const corvane::Project& project = noteActions->notes().project();
    if (project.givesNames())
        written.unwritten += opened.WriteNamedListings(
            [&opened, &project] { return corvane::ClassesShowingChangedNames(opened, {}, project); });
    if (!written.fromCache) {
        // What is over the bound goes while the window shows the app.
        if (cacheTrim.valid())
            cacheTrim.wait();
        cacheTrim = std::async(std::launch::async,
                               [folder = cache.toStdString(), bound = settings.cacheBound(),
                                keep = QFileInfo(QString::fromStdString(written.cached)).fileName().toStdString()] {
                                   corvane::TrimCache(folder, bound, keep);
                               });
    }
}

// The app open before a cancelled open, as it was: its notes (read again
// from its project, which holds every change) and its listings, which the
// cancelled open had let go; or no app, when none was open.
void Corvane::PlaceListingsAgain()
{
    if (!session) {
        noteActions->LetGoOfApp();
        return;
    }
    noteActions->SetApp(*session);
    WriteListings(*session, {});
    ShowApp();
}

void Corvane::ClearCache()
{
    const QString folder = settings.cacheFolder();
    if (folder.isEmpty()) {
        Log(tr("[INFO] no listings are cached"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const corvane::CacheTrim cleared = corvane::ClearCache(folder.toStdString());
    QApplication::restoreOverrideCursor();
    Log(tr("[INFO] cache cleared: the listings of %1 apps removed, of %2 in use kept")
            .arg(cleared.removed)
            .arg(cleared.inUse));
}

bool Corvane::OpenFile(const QString& path)
{
    const corvane::Expected<corvane::WriteReport> written = OpenSession(path);
    if (!written) {
        SayError(tr("file not loaded: %1").arg(QString::fromStdString(written.error())));
        return false;
    }
    if (written->cancelled) {
        Log(tr("[INFO] opening %1 cancelled").arg(path));
        return false;
    }
    ui->messageBar->hide();  // what it said was of the file before
    lastFolder = QFileInfo(path).absolutePath();
    settings.setLastFolder(lastFolder);
    settings.AddRecentFile(QFileInfo(path).absoluteFilePath());
    UpdateRecentMenu();
    if (listings->state() != corvane::ListingProgress::State::Writing)
        LogOpened(path, *written);
    setWindowTitle(tr("%1 - Corvane").arg(QFileInfo(path).fileName()));
    UpdateFileActions();
    // A comparison was of the app that was open.
    if (comparisonDialog)
        comparisonDialog->Withdraw();
    // What an app is comes first, once the window shows the tree; a DEX file
    // alone shows it on request.
    session->StartOverview();
    overviewAfterOpen = session->isArchive();
    if (overviewAfterOpen)
        QTimer::singleShot(0, this, &Corvane::ShowOverviewOfOpenedApp);
    else if (overviewDialog)
        FillOverview();
    return true;
}

void Corvane::ShowOverviewOfOpenedApp()
{
    if (std::exchange(overviewAfterOpen, false))
        ShowOverview();
    else if (overviewDialog && session)
        FillOverview();
}

// The new app in every view; history, usages, hits and the quick open list
// belonged to the one before.
void Corvane::ShowApp()
{
    browser->SetListingsWritten(listings->allWritten());
    navigator->SetApp(*session);
    searchPane->SetApp(session.get());
    quickOpen.SetApp(session.get());
    if (quickOpenDialog)
        quickOpenDialog->hide();
    browser->SetApp(*session);
    resourceFileBrowser->SetApp(*session);
    bytecodePane->SetApp(session.get());
    noteActions->ShowNotesOfOpenedApp();
}

void Corvane::FillOverview()
{
    overviewDialog->Fill(session->overview(), QFileInfo(QString::fromStdString(session->path())).fileName(),
                         GivenClassNames());
}

// The manifest names classes by their file's names; the overview shows those the user gave.
corvane::GivenClassName Corvane::GivenClassNames() const
{
    return [this](const std::string& className) -> std::string {
        const corvane::UserNotes& notes = noteActions->notes();
        if (notes.namesShown() != corvane::NamesShown::Given)
            return {};
        const auto given = notes.project().classNames.find(corvane::ClassDescriptor(className));
        return given != notes.project().classNames.end() ? given->second : std::string();
    };
}

void Corvane::ShowNewNames(const corvane::Project& before, const corvane::Project& after)
{
    if (!session)
        return;
    const std::vector<corvane::ClassRef> changed = corvane::ClassesShowingChangedNames(*session, before, after);
    searchPane->Stop();  // it reads the listings written again now
    if (const uint32_t unwritten = session->RewriteListings(changed); unwritten > 0)
        Log(tr("[WARNING] %1 listing files could not be written again").arg(unwritten));
    if (classes.RefreshNames())
        browser->FollowRearrangedTree();
    ui->classTreeView->viewport()->update();
    const std::optional<corvane::ClassRef> shown = browser->shownClass();
    if (shown && std::find(changed.begin(), changed.end(), *shown) != changed.end())
        browser->ReloadShownClass();
    else
        noteActions->ShowNotesOnListing();
    navigator->RefreshNames();
    quickOpen.SetApp(session.get());
    searchPane->RefreshNames();
    FollowDex(browser->shownDex());
    if (overviewDialog && overviewDialog->isVisible())
        FillOverview();
    if (comparisonDialog)
        comparisonDialog->ShowNames(after, corvane::NamesShown::Given);
}

// The open app against another version of it, which counts as the older one.
bool Corvane::CompareWith(const QString& olderPath)
{
    if (!session)
        return false;
    std::optional<Compared> done = Compare(olderPath);
    if (!done) {
        Log(tr("[INFO] comparison with %1 cancelled").arg(olderPath));
        return false;
    }
    Compared& compared = *done;
    if (!compared) {
        SayError(tr("not compared: %1").arg(QString::fromStdString(compared.error())));
        return false;
    }
    (*compared)->ApplyNames(noteActions->notes().project(), noteActions->notes().namesShown());
    overviewAfterOpen = false;  // the comparison asked for comes first
    if (!comparisonDialog) {
        comparisonDialog = new corvane::ComparisonDialog(this);
        connect(comparisonDialog, &corvane::ComparisonDialog::NewerRowChosen, this, &Corvane::GoTo);
    }
    comparisonDialog->Show(std::move(*compared));
    return true;
}

// Both versions are read and compared on other threads while a progress
// dialog offers Cancel; a comparison cancelled runs to its end unseen, and
// the window waits for it only when it goes.
std::optional<Corvane::Compared> Corvane::Compare(const QString& olderPath)
{
    std::future<Compared> comparing =
        std::async(std::launch::async, [older = olderPath.toStdString(), newer = session->path()] {
            return corvane::ComparisonSession::Open(older, newer);
        });
    QProgressDialog progress(tr("Comparing with %1...").arg(QFileInfo(olderPath).fileName()), tr("Cancel"), 0, 0,
                             this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    while (comparing.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        progress.setValue(0);  // keeps the dialog's events going while it shows
        if (progress.wasCanceled() || (cancelOpen && cancelOpen(corvane::OpenStep::ReadingDexFiles))) {
            abandonedComparisons.push_back(std::move(comparing));
            return std::nullopt;
        }
    }
    return comparing.get();
}

void Corvane::ShowOverview()
{
    if (!session)
        return;
    if (!overviewDialog) {
        overviewDialog = new corvane::AppOverviewDialog(this);
        connect(overviewDialog, &corvane::AppOverviewDialog::ClassChosen, this,
                [this](const QByteArray& descriptor) { GoToClass(descriptor.toStdString()); });
        connect(overviewDialog, &corvane::AppOverviewDialog::PackageChosen, this, &Corvane::ShowPackageInTree);
    }
    FillOverview();
    overviewDialog->show();
    overviewDialog->raise();
}

void Corvane::GoToClass(const std::string& descriptor)
{
    if (!session)
        return;
    if (!listings->WhenWritten(this, [this, descriptor] { GoToClass(descriptor); })) {
        Log(tr("[INFO] %1 (for the class)").arg(listings->WaitingText()));
        return;
    }
    if (const std::optional<Location> definition = session->references().ClassDefinition(descriptor))
        GoTo(*definition);
    else
        Log(tr("[INFO] %1 is not defined in this app").arg(QString::fromStdString(descriptor)));
}

// A package's folder in the tree, which then shows classes by package.
void Corvane::ShowPackageInTree(const QString& package)
{
    ui->treeFilter->clear();
    ui->actionPackage_tree->setChecked(true);
    const QModelIndex folder = classes.PackageItem(package);
    if (!folder.isValid())
        return;
    ui->classTreeView->setCurrentIndex(folder);
    ui->classTreeView->expand(folder);
    ui->classTreeView->scrollTo(folder, QAbstractItemView::PositionAtTop);
    activateWindow();
}

// The last files opened, newest first; a file that has gone since leaves the
// list when chosen.
void Corvane::UpdateRecentMenu()
{
    ui->menuRecent->clear();
    const QStringList files = settings.recentFiles();
    for (const QString& file : files) {
        QAction* action = ui->menuRecent->addAction(QDir::toNativeSeparators(file));
        connect(action, &QAction::triggered, this, [this, file] { OpenRecentFile(file); });
    }
    ui->menuRecent->setEnabled(!files.isEmpty());
}

void Corvane::OpenRecentFile(const QString& path)
{
    if (QFileInfo::exists(path)) {
        OpenFile(path);
        return;
    }
    settings.RemoveRecentFile(path);
    UpdateRecentMenu();
    Log(tr("%1 is gone; it leaves the recent files").arg(path));
}

void Corvane::SetZoom(int steps)
{
    zoom = corvane::ClampZoom(steps);
    ZoomViews();
    settings.setZoom(zoom);
}

// The listing, the log, the result panes and the dialogs' tables, one point a
// step; their rows follow the font.
void Corvane::ZoomViews()
{
    corvane::ApplyZoom(ui->listingView, QStringLiteral("Courier New"), 10, zoom, 16);
    corvane::ApplyZoom(ui->extraCommentLine, QStringLiteral("Courier New"), 10, zoom);
    corvane::ApplyZoom(ui->logView, QStringLiteral("Courier New"), 10, zoom);
    corvane::ApplyZoom(ui->usagesView, QStringLiteral("Courier New"), 10, zoom, 16);
    corvane::ApplyZoom(ui->xmlView, QStringLiteral("Courier New"), 10, zoom);
    corvane::ApplyZoom(ui->hexView, QStringLiteral("Courier New"), 10, zoom, 16);
    searchPane->SetZoom(zoom);
    dialogs->SetZoom(zoom);
    listingPane->FitColumnToRows();
}

// The size and place of the window and its panes, as the user left them.
bool Corvane::RestoreLayout()
{
    const QByteArray geometry = settings.windowGeometry();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        return false;
    for (QSplitter* splitter : {ui->treeSplitter, ui->listingSplitter, ui->bytecodeSplitter})
        splitter->restoreState(settings.splitterState(splitter->objectName()));
    return true;
}

void Corvane::closeEvent(QCloseEvent* event)
{
    settings.setWindowGeometry(saveGeometry());
    for (QSplitter* splitter : {ui->treeSplitter, ui->listingSplitter, ui->bytecodeSplitter})
        settings.setSplitterState(splitter->objectName(), splitter->saveState());
    QMainWindow::closeEvent(event);
}

// What needs an open file waits for one, rather than doing nothing when chosen.
void Corvane::UpdateFileActions()
{
    const bool loaded = isFileLoaded();
    for (QAction* action : ui->menuShow->actions())
        action->setEnabled(loaded);
    for (QAction* action : {ui->actionSearch_text_right, ui->actionSearch_text_left, ui->actionGo_to_definition,
                            ui->actionFind_usages, ui->actionQuick_open, ui->actionSearch_everywhere,
                            ui->actionCompare_with})
        action->setEnabled(loaded);
    searchEdit->setEnabled(loaded);
    ui->emptyHint->setVisible(!loaded);
}

void Corvane::LogListingPlace(const corvane::WriteReport& report)
{
    if (!report.listingsNowhere.empty())
        Log(QStringLiteral("[WARNING] ") + QString::fromStdString(report.listingsNowhere));
    else if (report.fromCache)
        Log(tr("[INFO] listings are taken from the cache: %1").arg(QString::fromStdString(report.cached)));
    else if (!report.cached.empty())
        Log(tr("[INFO] listings are kept in the cache: %1").arg(QString::fromStdString(report.cached)));
    else if (!report.listingsElsewhere.empty())
        Log(tr("[INFO] listings are written to %1").arg(QString::fromStdString(report.listingsElsewhere)));
}

void Corvane::LogOpened(const QString& path, const corvane::WriteReport& report)
{
    if (!report.notCached.empty())
        Log(tr("[WARNING] the listing cache cannot be used: %1").arg(QString::fromStdString(report.notCached)));
    if (!report.cancelled)  // cancelled, where they went holds only some: said below
        LogListingPlace(report);
    const corvane::AppFile& app = session->file();
    for (const std::string& note : app.warnings)
        Log(QStringLiteral("[WARNING] ") + QString::fromStdString(note));
    for (const corvane::AppDex& dex : app.dexFiles) {
        for (const std::string& note : dex.loaded.notes)
            Log(QStringLiteral("[WARNING] ") + QString::fromStdString(dex.name.empty() ? note : dex.name + ": " + note));
    }
    for (const std::string& refused : app.refusedDex)
        Log(tr("[WARNING] DEX file not loaded: %1").arg(QString::fromStdString(refused)));
    if (report.cancelled) {
        Log(tr("[INFO] writing the listings cancelled: %1 of %2 written. Classes are shown as they are opened; "
               "searches, usages and definitions need them all: open the file again to write them")
                .arg(listings->done())
                .arg(listings->total()));
        return;
    }
    if (report.unwritten > 0)
        Log(tr("[WARNING] %1 listing files could not be written to %2")
                .arg(report.unwritten)
                .arg(QString::fromStdString(session->listingFolder().path())));
    if (session->isArchive())
        Log(tr("\r\n[INFO] File %1 fully loaded: %2 DEX files, %3 classes")
                .arg(path)
                .arg(session->dexCount())
                .arg(session->classCount()));
    else
        Log(tr("\r\n[INFO] File %1 fully loaded").arg(path));
    if (report.stats.damaged > 0)
        Log(tr("[WARNING] %1 damaged items; search the listings for \"bad data\"").arg(report.stats.damaged));
}

// The structure dialogs show the DEX file of the tree's current item.
void Corvane::FollowDex(size_t dex)
{
    if (session && dex < session->dexCount())
        dialogs->FollowDex(session->dex(dex), dex, DexTitle(dex));
}

// Before any file is open the dialogs have nothing to show.
void Corvane::ShowStructureTable(StructureTableId id)
{
    if (session)
        dialogs->Show(id, session->dex(browser->shownDex()), browser->shownDex(), DexTitle(browser->shownDex()));
}

// What a dialog's title adds to say which DEX file of an app it shows.
QString Corvane::DexTitle(size_t dex) const
{
    return session->isArchive() ? QString::fromStdString(session->dex(dex).name()) : QString();
}

void Corvane::ShowAbout()
{
    QMessageBox::information(this, tr("About"),
                             tr("Corvane %1 by the Corvane project\r\n"
                                "\r\n"
                                "\r\n"
                                "Blog: https://corvane.example/blog\r\n"
                                "E-mail: developers@corvane.example")
                                 .arg(QStringLiteral(CORVANE_VERSION)),
                             QMessageBox::Ok);
}

void Corvane::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Corvane::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    OpenFile(urls.first().toLocalFile());
}
