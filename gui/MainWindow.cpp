#include "gui/MainWindow.h"

#include "gui/CodeNames.h"
#include "gui/FontZoom.h"
#include "gui/ListingPane.h"
#include "gui/MainWindowUi.h"
#include "gui/AppOverviewDialog.h"
#include "gui/ComparisonDialog.h"
#include "gui/QuickOpenDialog.h"
#include "gui/SearchEverywherePane.h"
#include "gui/StructureDialog.h"
#include "gui/StructureDialogs.h"

#include <QtCore/QDir>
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
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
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
using corvane::TargetKind;

namespace {

const char kHorizontalScrollBarStyle[] = "QScrollBar:horizontal {border: 2px; height: 14px;}";
const char kVerticalScrollBarStyle[] = "QScrollBar:vertical {border: 2px; width: 14px;}";

} // namespace

Corvane::Corvane(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::Corvane>())
{
    ui->setupUi(this);
    ui->fileView->setModel(&classes);
    for (QAbstractScrollArea* view : {static_cast<QAbstractScrollArea*>(ui->disasmView),
                                      static_cast<QAbstractScrollArea*>(ui->infoView)}) {
        view->horizontalScrollBar()->setStyleSheet(QLatin1String(kHorizontalScrollBarStyle));
        view->verticalScrollBar()->setStyleSheet(QLatin1String(kVerticalScrollBarStyle));
    }
    AddToolbarFields();
    listingPane = new corvane::ListingPane(ui->disasmView, methodCombo, searchEdit, ui->infoView, this);
    dialogs = new corvane::StructureDialogs(this);
    dialogs->setUsageRows([this](Target target) { return UsageRows(target); });
    ui->usagesView->setModel(&usageResults);
    searchPane = new corvane::SearchEverywherePane(ui->searchDock, this);
    connect(searchPane, &corvane::SearchEverywherePane::Chosen, this, &Corvane::GoTo);
    ConnectActions();
    ConnectNavigation();
    AddContextMenus();
    UpdateHistoryActions();
    UpdateFileActions();
    lastFolder = settings.lastFolder();
    ui->actionPackage_tree->setChecked(settings.packageTree());
    if (const int stored = settings.zoom(); stored != 0)
        SetZoom(stored);
    UpdateRecentMenu();

    chooseFile = [](QWidget* parent, const QString& startFolder) {
        return QFileDialog::getOpenFileName(parent, tr("Open dex file"), startFolder,
                                            tr("DEX files and apps (*.dex *.apk *.aab *.apks *.xapk *.jar *.zip);;"
                                               "All files (*)"));
    };
    setAcceptDrops(true);
}

Corvane::~Corvane() = default;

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
    const std::pair<QAction*, StructureTableId> tables[] = {
        {ui->actionHeader_item, StructureTableId::Header},     {ui->actionMap_list, StructureTableId::MapList},
        {ui->actionString_id_item, StructureTableId::StringIds}, {ui->actionType_id_item, StructureTableId::TypeIds},
        {ui->actionProto_id_item, StructureTableId::ProtoIds}, {ui->actionField_id_item, StructureTableId::FieldIds},
        {ui->actionMethod_id_item, StructureTableId::MethodIds},
    };
    for (const auto& [action, id] : tables)
        connect(action, &QAction::triggered, this, [this, table = id] { ShowStructureTable(table); });
    connect(ui->actionAbout, &QAction::triggered, this, &Corvane::ShowAbout);

    connect(ui->fileView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShowTreeItem(current); });
    connect(ui->fileView, &QAbstractItemView::activated, this, &Corvane::FollowMemberItem);
    connect(ui->actionPackage_tree, &QAction::toggled, this, [this](bool packages) {
        classes.SetPackageMode(packages);
        settings.setPackageTree(packages);
        KeepShownClassInTree();
    });
    connect(ui->treeFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        classes.SetFilter(text);
        KeepShownClassInTree();
    });
    connect(methodCombo, qOverload<int>(&QComboBox::activated), listingPane, &corvane::ListingPane::GoToHeading);
    connect(ui->actionSearch_text_right, &QAction::triggered, listingPane, &corvane::ListingPane::SearchForward);
    connect(searchEdit, &QLineEdit::returnPressed, listingPane, &corvane::ListingPane::SearchForward);
    connect(ui->actionSearch_text_left, &QAction::triggered, listingPane, &corvane::ListingPane::SearchBackward);
}

// Every jump remembers where it left: a class chosen in the tree, the method
// box, a goto, a search hit, a definition, a usage, a quick open.
void Corvane::ConnectNavigation()
{
    connect(listingPane, &corvane::ListingPane::Leaving, this, &Corvane::RememberRow);
    // A double-click follows a goto, or else goes to the definition of what the row names; Ctrl+click too.
    connect(ui->disasmView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (listing().LabelRowFor(index.row()))
            listingPane->FollowGoto(index.row());
        else
            GoToDefinition(index.row());
    });
    connect(ui->disasmView, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
            GoToDefinition(index.row());
    });
    connect(ui->usagesView, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { GoToUsage(index.row()); });
    connect(dialogs, &corvane::StructureDialogs::UsagesWanted, this,
            [this](Target target) { FindUsages(shownDex, target); });
    connect(dialogs, &corvane::StructureDialogs::DefinitionWanted, this,
            [this](Target target) { GoToDefinitionOf(shownDex, target); });
    connect(ui->actionBack, &QAction::triggered, this, &Corvane::Back);
    connect(ui->actionForward, &QAction::triggered, this, &Corvane::Forward);
    connect(ui->actionGo_to_definition, &QAction::triggered, this,
            [this] { GoToDefinition(listingPane->currentRow()); });
    connect(ui->actionFind_usages, &QAction::triggered, this, &Corvane::FindUsagesOfFocus);
    connect(ui->actionQuick_open, &QAction::triggered, this, &Corvane::QuickOpen);
    connect(ui->actionApp_overview, &QAction::triggered, this, &Corvane::ShowOverview);
    connect(ui->actionCompare_with, &QAction::triggered, this, [this] {
        if (const QString path = chooseFile(this, lastFolder); !path.isEmpty())
            CompareWith(path);
    });
    connect(ui->actionFind, &QAction::triggered, this, [this] {
        searchEdit->setFocus(Qt::ShortcutFocusReason);
        searchEdit->selectAll();
    });
    // Escape in the search field goes back to the listing.
    auto* backToListing = new QShortcut(QKeySequence(Qt::Key_Escape), searchEdit, nullptr, nullptr, Qt::WidgetShortcut);
    connect(backToListing, &QShortcut::activated, this, [this] { ui->disasmView->setFocus(Qt::ShortcutFocusReason); });
    // What the listing's search field holds is where a wider search starts.
    connect(ui->actionSearch_everywhere, &QAction::triggered, this, [this] { searchPane->Open(searchEdit->text()); });
    connect(ui->actionZoom_in, &QAction::triggered, this, [this] { SetZoom(zoom + 1); });
    connect(ui->actionZoom_out, &QAction::triggered, this, [this] { SetZoom(zoom - 1); });
    connect(ui->actionZoom_reset, &QAction::triggered, this, [this] { SetZoom(0); });
    for (QWidget* view : {ui->disasmView->viewport(), ui->fileView->viewport(), ui->usagesView->viewport(),
                          static_cast<QWidget*>(ui->infoView->viewport())})
        view->installEventFilter(this);
}

// What a listing row refers to in descriptor form, one per line; what it
// defines when it refers to nothing.
QString Corvane::RowReferencesText(int row) const
{
    if (!shownClass || row < 0)
        return {};
    const Location at{shownClass->dex, shownClass->classIndex, uint32_t(row)};
    std::vector<Target> targets = document.references().UsesAt(at);
    if (targets.empty()) {
        if (const std::optional<Target> defined = document.references().DefinedAt(at))
            targets.push_back(*defined);
    }
    QStringList texts;
    for (const Target& target : targets)
        texts << TargetDescriptorText(*document.app().dexFiles[at.dex].model, target);
    return texts.join(QLatin1Char('\n'));
}

void Corvane::AddContextMenus()
{
    // Ctrl+C over the listing copies the selected rows; elsewhere it is the focused widget's own.
    copyRows = new QAction(tr("Copy rows"), ui->disasmView);
    copyRows->setObjectName(QStringLiteral("actionCopy_rows"));
    copyRows->setShortcut(QKeySequence::Copy);
    copyRows->setShortcutContext(Qt::WidgetShortcut);
    ui->disasmView->addAction(copyRows);
    connect(copyRows, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(listingPane->SelectedRowsText()); });

    ui->disasmView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->disasmView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = ui->disasmView->indexAt(at);
        if (!index.isValid())
            return;
        if (!ui->disasmView->selectionModel()->isRowSelected(index.row(), {}))
            ui->disasmView->setCurrentIndex(index);
        QMenu menu(ui->disasmView);
        menu.addAction(ui->actionGo_to_definition);
        menu.addAction(ui->actionFind_usages);
        menu.addSeparator();
        menu.addAction(copyRows);
        const int row = index.row();
        menu.addAction(tr("Copy extra comment"), this, [this, row] {
            QGuiApplication::clipboard()->setText(listing().ExtraComment(row));
        });
        const QString references = RowReferencesText(row);
        QAction* copyReference = menu.addAction(tr("Copy reference"), this, [references] {
            QGuiApplication::clipboard()->setText(references);
        });
        copyReference->setEnabled(!references.isEmpty());
        menu.exec(ui->disasmView->viewport()->mapToGlobal(at));
    });
    ui->fileView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->fileView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = ui->fileView->indexAt(at);
        if (!index.isValid() || index.data(corvane::ClassTreeModel::TargetKindRole).toInt() < 0)
            return;
        QMenu menu(ui->fileView);
        QAction* find = menu.addAction(ui->actionFind_usages->text());
        if (menu.exec(ui->fileView->viewport()->mapToGlobal(at)) == find)
            FindUsages(size_t(index.data(corvane::ClassTreeModel::DexIndexRole).toInt()),
                       {TargetKind(index.data(corvane::ClassTreeModel::TargetKindRole).toInt()),
                        index.data(corvane::ClassTreeModel::TargetIndexRole).toUInt()});
    });
}

std::optional<Location> Corvane::here() const
{
    if (!shownClass)
        return std::nullopt;
    return Location{shownClass->dex, shownClass->classIndex, uint32_t(listingPane->currentRow())};
}

void Corvane::RememberRow(int row)
{
    if (!shownClass)
        return;
    navigation.Leave({shownClass->dex, shownClass->classIndex, uint32_t(row)});
    UpdateHistoryActions();
}

void Corvane::UpdateHistoryActions()
{
    ui->actionBack->setEnabled(navigation.canGoBack());
    ui->actionForward->setEnabled(navigation.canGoForward());
}

// The class's listing, through its tree item, then the row. The tree's own
// jump is not remembered: this one is, or it is a walk through the history.
void Corvane::ShowLocation(const Location& at)
{
    const auto showing = [&] {
        return shownClass && shownClass->dex == at.dex && shownClass->classIndex == at.classIndex;
    };
    if (!showing()) {
        if (!classes.ClassItem(at.dex, at.classIndex).isValid() && !classes.filter().isEmpty())
            ui->treeFilter->clear();  // the filter hides where the jump goes
        const QModelIndex item = classes.ClassItem(at.dex, at.classIndex);
        if (!item.isValid())
            return;
        SelectInTree(item);
    }
    if (showing())
        listingPane->SelectCentred(int(at.row));
}

void Corvane::GoTo(const Location& to)
{
    if (const std::optional<Location> from = here())
        navigation.Leave(*from);
    ShowLocation(to);
    UpdateHistoryActions();
}

void Corvane::Back()
{
    const std::optional<Location> from = here();
    if (const std::optional<Location> to = from ? navigation.Back(*from) : std::nullopt)
        ShowLocation(*to);
    UpdateHistoryActions();
}

void Corvane::Forward()
{
    const std::optional<Location> from = here();
    if (const std::optional<Location> to = from ? navigation.Forward(*from) : std::nullopt)
        ShowLocation(*to);
    UpdateHistoryActions();
}

std::optional<Target> Corvane::ChooseTarget(size_t dex, const std::vector<Target>& targets)
{
    if (targets.size() <= 1)
        return targets.empty() ? std::nullopt : std::optional<Target>(targets.front());
    QMenu menu(this);
    for (size_t k = 0; k < targets.size(); ++k)
        menu.addAction(TargetDescriptorText(*document.app().dexFiles[dex].model, targets[k]))->setData(int(k));
    const QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? std::optional<Target>(targets[size_t(chosen->data().toInt())]) : std::nullopt;
}

// Strings are not defined anywhere; a goto row without a reference still follows its goto.
void Corvane::GoToDefinition(int row)
{
    if (!shownClass || row < 0)
        return;
    const size_t dex = shownClass->dex;
    std::vector<Target> targets = document.references().UsesAt({dex, shownClass->classIndex, uint32_t(row)});
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [](const Target& t) { return t.kind == TargetKind::String; }),
                  targets.end());
    if (targets.empty()) {
        listingPane->FollowGoto(row);
        return;
    }
    if (const std::optional<Target> target = ChooseTarget(dex, targets))
        GoToDefinitionOf(dex, *target);
}

void Corvane::GoToDefinitionOf(size_t dex, Target target)
{
    if (const std::optional<Location> definition = document.references().Definition(dex, target))
        GoTo(*definition);
    else
        Log(tr("[INFO] %1 is not defined in this app")
                .arg(TargetDescriptorText(*document.app().dexFiles[dex].model, target)));
}

void Corvane::FindUsages(size_t dex, Target target)
{
    if (!document.isLoaded() || dex >= document.app().dexFiles.size())
        return;
    std::vector<Location> uses = document.references().Usages(dex, target);
    const size_t count = uses.size();
    usageResults.SetUses(std::move(uses), document.app(), document.references());
    ui->usagesDock->setWindowTitle(tr("%n use(s) of %1", nullptr, int(count))
                                       .arg(TargetDescriptorText(*document.app().dexFiles[dex].model, target)));
    ui->usagesDock->show();
    ui->usagesView->scrollToTop();
}

// What the row defines (its class, field or method), or else what it refers to.
void Corvane::FindUsagesOfRow(int row)
{
    if (!shownClass || row < 0)
        return;
    const Location at{shownClass->dex, shownClass->classIndex, uint32_t(row)};
    std::optional<Target> target = document.references().DefinedAt(at);
    if (!target)
        target = ChooseTarget(at.dex, document.references().UsesAt(at));
    if (target)
        FindUsages(at.dex, *target);
}

// The shortcut works on the tree item when the tree has the focus, else on the listing row.
void Corvane::FindUsagesOfFocus()
{
    const QModelIndex item = ui->fileView->currentIndex();
    if (ui->fileView->hasFocus() && item.isValid() && item.data(corvane::ClassTreeModel::TargetKindRole).toInt() >= 0) {
        FindUsages(size_t(item.data(corvane::ClassTreeModel::DexIndexRole).toInt()),
                   {TargetKind(item.data(corvane::ClassTreeModel::TargetKindRole).toInt()),
                    item.data(corvane::ClassTreeModel::TargetIndexRole).toUInt()});
        return;
    }
    FindUsagesOfRow(listingPane->currentRow());
}

void Corvane::GoToUsage(int row)
{
    if (row >= 0 && row < usageResults.rowCount())
        GoTo(usageResults.location(row));
}

void Corvane::QuickOpen()
{
    if (!document.isLoaded())
        return;
    if (!quickOpenDialog) {
        quickOpenDialog = new corvane::QuickOpenDialog(&quickOpen, this);
        connect(quickOpenDialog, &corvane::QuickOpenDialog::Chosen, this, &Corvane::GoTo);
    }
    quickOpenDialog->Start();
}

// The strings dialog's list: each listing file, relative to the listing
// folder, and the row there.
corvane::StructureRows Corvane::UsageRows(Target target) const
{
    corvane::StructureRows rows{2, {}};
    if (!document.isLoaded())
        return rows;
    const QDir folder(QString::fromStdString(document.listingFolder().path()));
    for (const Location& use : document.references().Usages(shownDex, target)) {
        const std::vector<QString>& paths = document.app().dexFiles[use.dex].listingPaths;
        const QString path = use.classIndex < paths.size() ? paths[use.classIndex] : QString();
        rows.cells.push_back(path.isEmpty() ? QString() : folder.relativeFilePath(path));
        rows.cells.push_back(QString::number(use.row));
    }
    return rows;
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

void Corvane::Log(const QString& text)
{
    ui->infoView->appendPlainText(text);
}

void Corvane::ChooseAndOpenFile()
{
    const QString path = chooseFile(this, lastFolder);
    if (path.isEmpty()) {
        Log(tr("Select a .dex file"));
        return;
    }
    OpenFile(path);
}

bool Corvane::OpenFile(const QString& path)
{
    // Large files take a while: a progress dialog shows up after half a second.
    QProgressDialog progress(tr("Reading DEX files..."), QString(), 0, 0, this);
    progress.setWindowTitle(tr("Opening %1").arg(QFileInfo(path).fileName()));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(true);
    searchPane->Stop();  // it reads the listings that the open replaces
    const corvane::Expected<corvane::OpenReport> opened =
        document.Open(path, [&progress, shownStep = corvane::OpenStep::ReadingDexFiles](
                                corvane::OpenStep step, uint32_t done, uint32_t total) mutable {
            if (step != shownStep) {  // the label is laid out anew each time it is set
                progress.setLabelText(tr("Writing class listings..."));
                shownStep = step;
            }
            progress.setMaximum(int(total));
            progress.setValue(int(done));
        });
    if (!opened) {
        Log(tr("[ERROR] file not loaded: %1").arg(QString::fromStdString(opened.error())));
        return false;
    }
    // The new file replaces the old one in every view.
    classes.SetApp(document.app());
    listingPane->Clear();
    // History, usages and the quick open list belong to the file that was open.
    shownClass.reset();
    navigation.Clear();
    UpdateHistoryActions();
    usageResults.Clear();
    ui->usagesDock->hide();
    searchPane->SetApp(&document.app());
    quickOpen.SetApp(&document.app(), &document.references());
    if (quickOpenDialog)
        quickOpenDialog->hide();
    lastFolder = QFileInfo(path).absolutePath();
    settings.setLastFolder(lastFolder);
    settings.AddRecentFile(QFileInfo(path).absoluteFilePath());
    UpdateRecentMenu();
    shownDex = 0;
    dialogs->FollowDex(document.app().dexFiles.front(), DexTitle(0));
    // Before the log lines: showing a listing empties the log pane.
    ShowFirstClass();
    LogOpened(path, *opened);
    setWindowTitle(tr("%1 - Corvane").arg(QFileInfo(path).fileName()));
    UpdateFileActions();
    // What an app is comes first, once the window shows the tree; a DEX file
    // alone shows it on request.
    if (document.app().isArchive)
        QTimer::singleShot(0, this, &Corvane::ShowOverview);
    else if (overviewDialog)
        overviewDialog->Fill(document.overview(), QFileInfo(path).fileName());
    return true;
}

// The open app against another version of it, which counts as the older one.
bool Corvane::CompareWith(const QString& olderPath)
{
    if (!document.isLoaded())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    corvane::Expected<std::unique_ptr<corvane::ComparisonSession>> session =
        corvane::ComparisonSession::Open(olderPath, document.app().path);
    QApplication::restoreOverrideCursor();
    if (!session) {
        Log(tr("[ERROR] not compared: %1").arg(QString::fromStdString(session.error())));
        return false;
    }
    if (!comparisonDialog) {
        comparisonDialog = new corvane::ComparisonDialog(this);
        connect(comparisonDialog, &corvane::ComparisonDialog::NewerRowChosen, this,
                [this](int dex, uint32_t classIndex, int row) { GoTo({size_t(dex), classIndex, uint32_t(row)}); });
    }
    comparisonDialog->Show(std::move(*session));
    return true;
}

void Corvane::ShowOverview()
{
    if (!document.isLoaded())
        return;
    if (!overviewDialog) {
        overviewDialog = new corvane::AppOverviewDialog(this);
        connect(overviewDialog, &corvane::AppOverviewDialog::ClassChosen, this, &Corvane::GoToClassNamed);
        connect(overviewDialog, &corvane::AppOverviewDialog::PackageChosen, this, &Corvane::ShowPackageInTree);
    }
    overviewDialog->Fill(document.overview(), QFileInfo(document.app().path).fileName());
    overviewDialog->show();
    overviewDialog->raise();
}

// A class named in the overview, "com.x.Y", at its class line.
void Corvane::GoToClassNamed(const QString& className)
{
    const std::string descriptor = 'L' + QString(className).replace(QLatin1Char('.'), QLatin1Char('/')).toStdString() + ';';
    if (const std::optional<Location> definition = document.references().ClassDefinition(descriptor))
        GoTo(*definition);
    else
        Log(tr("[INFO] %1 is not defined in this app").arg(className));
}

// A package's folder in the tree, which then shows classes by package.
void Corvane::ShowPackageInTree(const QString& package)
{
    ui->treeFilter->clear();
    ui->actionPackage_tree->setChecked(true);
    const QModelIndex folder = classes.PackageItem(package);
    if (!folder.isValid())
        return;
    ui->fileView->setCurrentIndex(folder);
    ui->fileView->expand(folder);
    ui->fileView->scrollTo(folder, QAbstractItemView::PositionAtTop);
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

// The listing, the log, the usages and the dialogs' tables, one point a step.
void Corvane::SetZoom(int steps)
{
    zoom = corvane::ClampZoom(steps);
    corvane::ApplyZoom(ui->disasmView, QStringLiteral("Courier New"), 10, zoom, 16);
    corvane::ApplyZoom(ui->infoView, QStringLiteral("Courier New"), 10, zoom);
    corvane::ApplyZoom(ui->usagesView, QStringLiteral("Courier New"), 10, zoom, 16);
    dialogs->SetZoom(zoom);
    listingPane->FitColumnToRows();
    settings.setZoom(zoom);
}

// The size and place of the window and its panes, as the user left them.
bool Corvane::RestoreLayout()
{
    const QByteArray geometry = settings.windowGeometry();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        return false;
    for (QSplitter* splitter : {ui->treeSplitter, ui->listingSplitter})
        splitter->restoreState(settings.splitterState(splitter->objectName()));
    return true;
}

void Corvane::closeEvent(QCloseEvent* event)
{
    settings.setWindowGeometry(saveGeometry());
    for (QSplitter* splitter : {ui->treeSplitter, ui->listingSplitter})
        settings.setSplitterState(splitter->objectName(), splitter->saveState());
    QMainWindow::closeEvent(event);
}

// What needs an open file waits for one, rather than doing nothing when chosen.
void Corvane::UpdateFileActions()
{
    const bool loaded = document.isLoaded();
    for (QAction* action : ui->menuShow->actions())
        action->setEnabled(loaded);
    for (QAction* action : {ui->actionSearch_text_right, ui->actionSearch_text_left, ui->actionGo_to_definition,
                            ui->actionFind_usages, ui->actionQuick_open, ui->actionSearch_everywhere,
                            ui->actionCompare_with})
        action->setEnabled(loaded);
    searchEdit->setEnabled(loaded);
}

// After an open the first class is shown, however the open began and
// wherever the keyboard focus was. It is where the user starts, not a jump.
void Corvane::ShowFirstClass()
{
    const QModelIndex first = classes.FirstClassItem();
    if (!first.isValid())
        return;
    // Already current, the tree would not say so again.
    if (ui->fileView->currentIndex() == first) {
        navigating = true;
        ShowClassListing(first);
        navigating = false;
    }
    SelectInTree(first);
    ui->fileView->scrollToTop();
}

// Makes item the tree's current item and brings it into view, as the
// consequence of a jump rather than a jump of its own.
void Corvane::SelectInTree(const QModelIndex& item)
{
    navigating = true;
    ui->fileView->setCurrentIndex(item);
    ui->fileView->scrollTo(item);
    navigating = false;
}

void Corvane::LogOpened(const QString& path, const corvane::OpenReport& report)
{
    if (!report.listingsNowhere.isEmpty())
        Log(QStringLiteral("[WARNING] ") + report.listingsNowhere);
    else if (!report.listingsElsewhere.isEmpty())
        Log(tr("[INFO] listings are written to %1").arg(report.listingsElsewhere));
    for (const std::string& note : report.notes)
        Log(QStringLiteral("[WARNING] ") + QString::fromStdString(note));
    for (const std::string& refused : report.refusedDex)
        Log(tr("[WARNING] DEX file not loaded: %1").arg(QString::fromStdString(refused)));
    if (report.unwritten > 0)
        Log(tr("[WARNING] %1 listing files could not be written to %2")
                .arg(report.unwritten)
                .arg(QString::fromStdString(document.listingFolder().path())));
    if (document.app().isArchive)
        Log(tr("\r\n[INFO] File %1 fully loaded: %2 DEX files, %3 classes")
                .arg(path)
                .arg(document.app().dexFiles.size())
                .arg(report.classes));
    else
        Log(tr("\r\n[INFO] File %1 fully loaded").arg(path));
    if (report.damaged > 0)
        Log(tr("[WARNING] %1 damaged items; search the listings for \"bad data\"").arg(report.damaged));
}

// A class item shows its listing; a member item has none, so the listing stays.
// The structure dialogs show the DEX file of the item.
// A class item shows its listing; a member item shows its class's listing
// at the member's row, where the class defines it.
void Corvane::ShowTreeItem(const QModelIndex& item)
{
    const int kind = item.data(corvane::ClassTreeModel::TargetKindRole).toInt();
    if (kind != int(TargetKind::Field) && kind != int(TargetKind::Method)) {
        // A DEX file's or a package's folder leaves the listing on screen.
        if (item.data(corvane::ClassTreeModel::ClassIndexRole).toInt() >= 0)
            ShowClassListing(item);
        return;
    }
    const size_t dex = size_t(item.data(corvane::ClassTreeModel::DexIndexRole).toInt());
    const Target target{TargetKind(kind), item.data(corvane::ClassTreeModel::TargetIndexRole).toUInt()};
    const uint32_t classIndex = uint32_t(item.data(corvane::ClassTreeModel::ClassIndexRole).toInt());
    if (!shownClass || shownClass->dex != dex || shownClass->classIndex != classIndex)
        ShowClassListing(item.parent());
    if (const std::optional<uint32_t> row = document.references().DefinitionRow(dex, classIndex, target))
        listingPane->SelectCentred(int(*row));
}

// Enter or a double-click on a member that its class does not define goes to
// where the app defines it.
void Corvane::FollowMemberItem(const QModelIndex& item)
{
    const int kind = item.data(corvane::ClassTreeModel::TargetKindRole).toInt();
    if (kind != int(TargetKind::Field) && kind != int(TargetKind::Method))
        return;
    const size_t dex = size_t(item.data(corvane::ClassTreeModel::DexIndexRole).toInt());
    const Target target{TargetKind(kind), item.data(corvane::ClassTreeModel::TargetIndexRole).toUInt()};
    const uint32_t classIndex = uint32_t(item.data(corvane::ClassTreeModel::ClassIndexRole).toInt());
    if (!document.references().DefinitionRow(dex, classIndex, target))
        GoToDefinitionOf(dex, target);
}

// After the tree is arranged anew, the class on screen is its current item again.
void Corvane::KeepShownClassInTree()
{
    if (!shownClass)
        return;
    if (const QModelIndex item = classes.ClassItem(shownClass->dex, shownClass->classIndex); item.isValid())
        SelectInTree(item);
}

void Corvane::ShowClassListing(const QModelIndex& item)
{
    if (!item.isValid())
        return;
    const size_t dex = size_t(item.data(corvane::ClassTreeModel::DexIndexRole).toInt());
    if (dex != shownDex && dex < document.app().dexFiles.size()) {
        shownDex = dex;
        dialogs->FollowDex(document.app().dexFiles[dex], DexTitle(dex));
    }
    const QString path = item.data(corvane::ClassTreeModel::ListingPathRole).toString();
    const ShownClass chosen{dex, uint32_t(item.data(corvane::ClassTreeModel::ClassIndexRole).toInt())};
    // Choosing another class in the tree is a jump of its own.
    const bool another = !shownClass || shownClass->dex != chosen.dex || shownClass->classIndex != chosen.classIndex;
    if (!path.isEmpty() && !navigating && another) {
        if (const std::optional<Location> from = here())
            navigation.Leave(*from);
        UpdateHistoryActions();
    }
    listingPane->ShowListing(path, item.data(corvane::ClassTreeModel::ClassNameRole).toString());
    if (!path.isEmpty())
        shownClass = chosen;
}

// Before any file is open the dialogs have nothing to show.
void Corvane::ShowStructureTable(StructureTableId id)
{
    if (document.isLoaded())
        dialogs->Show(id, document.app().dexFiles[shownDex], DexTitle(shownDex));
}

// What a dialog's title adds to say which DEX file of an app it shows.
QString Corvane::DexTitle(size_t dex) const
{
    return document.app().isArchive ? document.app().dexFiles[dex].name : QString();
}

const corvane::DexModel& Corvane::dexModel() const
{
    return *document.app().dexFiles[shownDex].model;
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
