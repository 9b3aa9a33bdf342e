/*
 * Drives the main window: a path from the file chooser or from a drop goes to OpenFile, which
 * loads the DEX file, has its class listings written and then replaces what the window shows. The
 * tree and the structure dialogs both read the shared model, so the model, the member flags and
 * the checksums must be replaced before either is rebuilt. The tree starts with class items alone
 * and gets members as classes are expanded. Dialogs are filled lazily too: each remembers the load
 * serial it was filled for, and a different serial means its contents are stale.
 */
#include "app/Corvane.h"

#include "app/CorvaneUi.h"
#include "dex/DexFile.h"
#include "dex/DexModel.h"
#include "base/Mutf8.h"
#include "listing/ClassListings.h"
#include "dialogs/StructureDialogs.h"
#include "listing/ClassListings.h"
#include "listing/ListingFolder.h"

#include <QtCore/QFile>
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
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>

namespace {

const char kHorizontalScrollBarStyle[] = "QScrollBar:horizontal {border: 2px; height: 14px;}";
const char kVerticalScrollBarStyle[] = "QScrollBar:vertical {border: 2px; width: 14px;}";

} // namespace

Corvane::Corvane(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::Corvane>())
{
    // Everything below uses widgets and actions that setupUi creates. It also connects the
    // on_<object>_<signal> slots by object name, which cannot reach the combo box and search field
    // made later, so those are connected by hand.
    ui->setupUi(this);

    // The current item is null when the tree loses its current item, as clearing it can do, so
    // LoadFile has to cope with null.
    connect(ui->fileView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { LoadFile(current); });
    connect(ui->disasmView, &QTableWidget::itemSelectionChanged, this, &Corvane::ShowExtraComment);
    connect(ui->fileView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { AddMemberItems(item); });

    ui->fileView->setColumnCount(1);
    ui->fileView->setHeaderLabel(QStringLiteral(".dex"));

    ui->disasmView->horizontalScrollBar()->setStyleSheet(QLatin1String(kHorizontalScrollBarStyle));
    ui->disasmView->verticalScrollBar()->setStyleSheet(QLatin1String(kVerticalScrollBarStyle));
    ui->infoView->horizontalScrollBar()->setStyleSheet(QLatin1String(kHorizontalScrollBarStyle));
    ui->infoView->verticalScrollBar()->setStyleSheet(QLatin1String(kVerticalScrollBarStyle));

    methodCombo = new QComboBox(ui->mainToolBar);
    methodCombo->setObjectName(QStringLiteral("methodCombo"));
    // insertWidget places the combo box in front of the given action. The separator inserted later
    // before the same action lands between the two, giving combo box, separator, search button.
    ui->mainToolBar->insertWidget(ui->actionSearch_text_left, methodCombo);
    QSizePolicy comboPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    comboPolicy.setHorizontalStretch(1);
    methodCombo->setSizePolicy(comboPolicy);
    methodCombo->setVisible(true);
    // activated fires only on a user's choice, so clearing or refilling the combo box from code
    // does not move the listing.
    connect(methodCombo, qOverload<int>(&QComboBox::activated), this, &Corvane::GoToRowByIndex);
    ui->mainToolBar->insertSeparator(ui->actionSearch_text_left);

    searchEdit = new QLineEdit(ui->mainToolBar);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    ui->mainToolBar->insertWidget(ui->actionSearch_text_right, searchEdit);
    searchEdit->setVisible(true);
    connect(searchEdit, &QLineEdit::returnPressed, this, &Corvane::on_actionSearch_text_right_triggered);

    lastSearchRow = 0;
    // An empty model stands in until a file is opened, so dexModel() can dereference the pointer
    // at any time.
    model = std::make_shared<corvane::DexModel>();
    listings = std::make_unique<corvane::ListingFolder>();
    fileLoaded = false;

    // The default chooser; setFileChooser can put another in its place, so a path can be supplied
    // without showing a dialog.
    chooseFile = [](QWidget* parent, const QString& startFolder) {
        return QFileDialog::getOpenFileName(parent, tr("Open dex file"), startFolder, tr("dex files (*.dex)"));
    };
    setAcceptDrops(true);
}

Corvane::~Corvane()
{
    // The listing cells read the listing's bytes: they go before the bytes do.
    ui->disasmView->setRowCount(0);
    listings->RemoveWritten();
    // The dialogs are children of this window. Deleting them here also takes them off its child
    // list, so the base destructor does not delete them again; those never opened are null, which
    // delete ignores.
    delete headerDialog;
    delete mapListDialog;
    delete stringIdDialog;
    delete typeIdDialog;
    delete protoIdDialog;
    delete fieldIdDialog;
    delete methodIdDialog;
    model.reset();
    ui.reset();
}

void Corvane::Log(const QString& text)
{
    // Added as plain text, so names such as <init> or markup characters in a path appear as they
    // are.
    ui->infoView->appendPlainText(text);
}

void Corvane::on_actionOpen_triggered()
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
    const QString refused = tr("[ERROR] file not loaded: %1");
    // Nothing of the current file has been touched yet, so a refusal can simply return and leave
    // the window as it was.
    corvane::Expected<corvane::DexFile> opened = corvane::OpenDexFile(path);
    if (!opened) {
        Log(refused.arg(QString::fromStdString(opened.error())));
        return false;
    }
    corvane::LoadedDex& loaded = opened->loaded;

    // The new file replaces the old one: its listings, tree and views go first.
    listings->RemoveWritten();
    // Failing to get a folder does not stop the open: it is logged, and the tree and dialogs are
    // still filled from the model.
    const corvane::Expected<QString> placed = listings->PrepareBeside(path);
    if (!placed)
        Log(QStringLiteral("[WARNING] ") + QString::fromStdString(placed.error()));
    else if (!placed->isEmpty())
        Log(tr("[INFO] listings are written to %1").arg(*placed));
    // Large files take a while: a progress dialog shows up after half a second.
    QProgressDialog progress(tr("Writing class listings..."), QString(), 0,
                             int(loaded.model->classes.size()), this);
    progress.setWindowTitle(tr("Opening %1").arg(QFileInfo(path).fileName()));
    // For a modal dialog setValue also processes events, so the bar repaints during the write
    // while input to this window stays blocked.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(true);
    const corvane::ClassListingsResult written = corvane::WriteClassListings(
        opened->bytes(), *loaded.model, *listings, [&progress](uint32_t done, uint32_t) { progress.setValue(int(done)); });

    ui->fileView->clear();
    ClearListingView();
    // Model and flags belong together: AddMemberItems indexes the flags with positions in the
    // model's field and method tables, so replacing one without the other could read past the end.
    model = loaded.model;
    defined = written.defined;
    computedAdler32 = loaded.computedAdler32;
    // This constructor copies the digest, which must outlive the opened file's local result.
    computedSha1 = QByteArray(reinterpret_cast<const char*>(loaded.computedSha1.data()),
                              qsizetype(loaded.computedSha1.size()));
    lastFolder = QFileInfo(path).absolutePath();
    BuildClassTree(written.paths);

    for (const std::string& note : loaded.notes)
        Log(QStringLiteral("[WARNING] ") + QString::fromStdString(note));
    if (written.unwritten > 0 && !listings->path().isEmpty())
        Log(tr("[WARNING] %1 listing files could not be written to %2").arg(written.unwritten).arg(listings->path()));
    Log(tr("\r\n[INFO] File %1 fully loaded").arg(path));
    if (written.stats.damaged > 0)
        Log(tr("[WARNING] %1 damaged items; search the listings for \"bad data\"").arg(written.stats.damaged));
    fileLoaded = true;
    // Comes last because refilling a visible dialog reads the model, checksums and listing folder
    // set above.
    DialogsFollowNewFile();
    return true;
}
void Corvane::ClearListingView()
{
    // The rows go before the bytes are cleared, because the cells read their text from those
    // bytes.
    ui->disasmView->setRowCount(0);
    shownListingBytes.clear();
    ui->disasmView->horizontalHeaderItem(0)->setText(tr("Disassembled dex"));
    methodCombo->clear();
    extraComments.clear();
    methodRows.clear();
    lastSearchRow = 0;
}

void Corvane::BuildClassTree(const std::vector<QString>& listingPaths)
{
    const corvane::DexModel& m = *model;
    // Members by class, in table order, found once instead of by a scan per class.
    membersOfType.assign(m.types.size(), {});
    // Stores table positions, not copies. With 3 types, field 7 with class_idx 2 is added as 7 to
    // membersOfType[2]; with class_idx 3 it is out of range and appears under no class.
    for (uint32_t i = 0; i < m.fields.size(); ++i) {
        if (m.fields[i].class_idx < membersOfType.size())
            membersOfType[m.fields[i].class_idx].fields.push_back(i);
    }
    for (uint32_t i = 0; i < m.methods.size(); ++i) {
        if (m.methods[i].class_idx < membersOfType.size())
            membersOfType[m.methods[i].class_idx].methods.push_back(i);
    }

    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(m.classes.size()));
    for (size_t k = 0; k < m.classes.size(); ++k) {
        const uint32_t classIdx = m.classes[k].class_idx;
        auto* item = new QTreeWidgetItem;
        // A class whose type index is out of range still gets an item, so item k stays paired with
        // listing path k. Index 31 of a 20-entry type table reads "type index 0x1f".
        const bool known = classIdx < m.types.size();
        item->setText(0, known ? corvane::DecodeMutf8(m.types[classIdx].name)
                               : QStringLiteral("/* bad data: type index 0x%1 */").arg(classIdx, 0, 16));
        item->setData(0, kListingPathRole, k < listingPaths.size() ? listingPaths[k] : QString());
        // The -1 makes AddMemberItems leave the item alone, since there is no type to look members
        // up by.
        item->setData(0, kClassTypeRole, known ? int(classIdx) : -1);
        // Member items are made when the class is first expanded: tens of
        // thousands of them would otherwise be built for every open.
        if (known && (!membersOfType[classIdx].fields.empty() || !membersOfType[classIdx].methods.empty()))
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        items << item;
    }
    ui->fileView->addTopLevelItems(items);
}

// Works only because BuildClassTree forces the expand arrow on childless class items that have
// members; without it the user could not expand them and this would not run.
void Corvane::AddMemberItems(QTreeWidgetItem* classItem)
{
    const int type = classItem->data(0, kClassTypeRole).toInt();
    // Passes over member items, which have a parent, and classes already filled, so collapsing and
    // expanding again adds no duplicates.
    if (classItem->parent() || classItem->childCount() > 0 || type < 0 || size_t(type) >= membersOfType.size())
        return;
    const corvane::DexModel& m = *model;
    // Loaded once, at the first expansion that gets here, when the application object that icons
    // need already exists.
    static const QIcon fieldIcon(QStringLiteral(":/resources/field.ico"));
    static const QIcon noFieldIcon(QStringLiteral(":/resources/no_field.ico"));
    static const QIcon methodIcon(QStringLiteral(":/resources/method.ico"));
    static const QIcon noMethodIcon(QStringLiteral(":/resources/no_method.ico"));
    const auto memberName = [&](uint32_t nameIdx) {
        return nameIdx < m.strings.size() ? corvane::DecodeMutf8(m.strings[nameIdx].data)
                                          : QStringLiteral("/* bad data: string index 0x%1 */").arg(nameIdx, 0, 16);
    };
    QList<QTreeWidgetItem*> children;
    for (uint32_t f : membersOfType[size_t(type)].fields) {
        auto* child = new QTreeWidgetItem(QStringList{memberName(m.fields[f].name_idx)});
        // The flag sits at the field's own table position, so f indexes both tables.
        child->setIcon(0, !defined.fields[f] ? noFieldIcon : fieldIcon);
        children << child;
    }
    for (uint32_t j : membersOfType[size_t(type)].methods) {
        auto* child = new QTreeWidgetItem(QStringList{memberName(m.methods[j].name_idx)});
        child->setIcon(0, !defined.methods[j] ? noMethodIcon : methodIcon);
        children << child;
    }
    classItem->addChildren(children);
}

// Takes the member pointer by reference so that a new dialog is stored in the window and reused by
// later calls.
template <typename Dialog, typename Fill> void Corvane::ShowStructureDialog(Dialog*& dialog, Fill fill)
{
    const bool refillOnly = refillingDialogs;
    if (!dialog) {
        if (!fileLoaded)
            return;
        dialog = new Dialog(this);
    }
    // A new dialog has no entry and counts as 0, while the serial is at least 1 once a file is
    // loaded, so it is filled. After a second open the serial is 2, and a dialog filled for 1 is
    // filled again.
    if (filledFor.value(dialog, 0) != loadSerial) {
        fill(dialog);
        filledFor.insert(dialog, loadSerial);
    }
    if (refillOnly)
        return;
    if (!dialog->isActiveWindow()) {
        dialog->raise();
        dialog->activateWindow();
    }
    dialog->show();
}

void Corvane::on_actionHeader_item_triggered()
{
    // The lambda reads the members when it runs, so the same slot serves a first fill and a refill
    // for a later file.
    ShowStructureDialog(headerDialog, [this](hiDialog* d) {
        d->FillTable(model->header, computedAdler32, computedSha1);
    });
}

void Corvane::on_actionMap_list_triggered()
{
    ShowStructureDialog(mapListDialog, [this](mlDialog* d) { d->FillTable(model->mapList); });
}

void Corvane::on_actionString_id_item_triggered()
{
    ShowStructureDialog(stringIdDialog, [this](sdiDialog* d) {
        // Passed on every fill, since the folder is prepared anew for each opened file.
        d->setListingFolder(listings->path());
        d->FillTable(model->strings, model->header.string_ids_size);
    });
}

void Corvane::on_actionType_id_item_triggered()
{
    ShowStructureDialog(typeIdDialog, [this](tiiDialog* d) {
        d->FillTable(model->types, model->strings, model->header.type_ids_size);
    });
}

void Corvane::on_actionProto_id_item_triggered()
{
    ShowStructureDialog(protoIdDialog, [this](piiDialog* d) {
        d->FillTable(model->protos, model->header.proto_ids_size);
    });
}

void Corvane::on_actionField_id_item_triggered()
{
    ShowStructureDialog(fieldIdDialog, [this](fiiDialog* d) {
        d->FillTable(model->strings, model->fields, model->header.field_ids_size);
    });
}

void Corvane::on_actionMethod_id_item_triggered()
{
    ShowStructureDialog(methodIdDialog, [this](miiDialog* d) {
        // Method identifiers refer to their name, prototype and class by index, so the tables must
        // all come from the same model.
        d->FillTable(model->strings, model->methods, model->protos, model->types, model->header.method_ids_size);
    });
}

void Corvane::DialogsFollowNewFile()
{
    // Must precede the calls below: it makes every earlier fill stale, including that of hidden
    // dialogs, which then refill when next shown.
    ++loadSerial;
    // Lets the menu slots be reused here without bringing windows to the front. It must be cleared
    // at the end, or menu actions would fill dialogs but never show them.
    refillingDialogs = true;
    if (headerDialog && headerDialog->isVisible())
        on_actionHeader_item_triggered();
    if (mapListDialog && mapListDialog->isVisible())
        on_actionMap_list_triggered();
    if (stringIdDialog && stringIdDialog->isVisible())
        on_actionString_id_item_triggered();
    if (typeIdDialog && typeIdDialog->isVisible())
        on_actionType_id_item_triggered();
    if (protoIdDialog && protoIdDialog->isVisible())
        on_actionProto_id_item_triggered();
    if (fieldIdDialog && fieldIdDialog->isVisible())
        on_actionField_id_item_triggered();
    if (methodIdDialog && methodIdDialog->isVisible())
        on_actionMethod_id_item_triggered();
    refillingDialogs = false;
}

void Corvane::on_actionAbout_triggered()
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
    // Accepts anything that carries URLs; whether the first is a local file is checked on the
    // drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Corvane::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    // Only the first of several dropped files is opened. Its extension is not checked here:
    // OpenFile logs a file it refuses and keeps the current one.
    OpenFile(urls.first().toLocalFile());
}
