#include "gui/MainWindow.h"

#include "gui/ListingPane.h"
#include "gui/MainWindowUi.h"
#include "gui/StructureDialog.h"
#include "gui/StructureDialogs.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>

using corvane::StructureTableId;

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
    ConnectActions();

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
            [this](const QModelIndex& current) { ShowClassListing(current); });
    connect(ui->disasmView, &QAbstractItemView::doubleClicked, listingPane,
            [this](const QModelIndex& index) { listingPane->FollowGoto(index.row()); });
    connect(methodCombo, qOverload<int>(&QComboBox::activated), listingPane, &corvane::ListingPane::GoToHeading);
    connect(ui->actionSearch_text_right, &QAction::triggered, listingPane, &corvane::ListingPane::SearchForward);
    connect(searchEdit, &QLineEdit::returnPressed, listingPane, &corvane::ListingPane::SearchForward);
    connect(ui->actionSearch_text_left, &QAction::triggered, listingPane, &corvane::ListingPane::SearchBackward);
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
    QProgressDialog progress(tr("Writing class listings..."), QString(), 0, 0, this);
    progress.setWindowTitle(tr("Opening %1").arg(QFileInfo(path).fileName()));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(true);
    const corvane::Expected<corvane::OpenReport> opened =
        document.Open(path, [&progress](uint32_t done, uint32_t total) {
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
    lastFolder = QFileInfo(path).absolutePath();
    LogOpened(path, *opened);
    shownDex = 0;
    dialogs->FollowDex(document.app().dexFiles.front(), DexTitle(0));
    return true;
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
                .arg(document.listingFolder().path()));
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
void Corvane::ShowClassListing(const QModelIndex& item)
{
    if (!item.isValid())
        return;
    const size_t dex = size_t(item.data(corvane::ClassTreeModel::DexIndexRole).toInt());
    if (dex != shownDex && dex < document.app().dexFiles.size()) {
        shownDex = dex;
        dialogs->FollowDex(document.app().dexFiles[dex], DexTitle(dex));
    }
    listingPane->ShowListing(item.data(corvane::ClassTreeModel::ListingPathRole).toString(),
                             item.data(corvane::ClassTreeModel::ClassNameRole).toString());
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
                             tr("Corvane by the Corvane project\r\n"
                                "\r\n"
                                "\r\n"
                                "Blog: https://corvane.example/blog\r\n"
                                "E-mail: developers@corvane.example"),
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
