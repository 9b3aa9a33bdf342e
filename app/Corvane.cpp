#include "app/Corvane.h"

#include "app/CorvaneUi.h"
#include "dex/DexFile.h"
#include "dex/DexModel.h"
#include "dex/MappedFile.h"
#include "dialogs/StructureDialogs.h"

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
    ui->setupUi(this);

    connect(ui->fileView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { LoadFile(current); });
    connect(ui->disasmView, &QTableWidget::itemSelectionChanged, this, &Corvane::ShowExtraComment);

    ui->fileView->setColumnCount(1);
    ui->fileView->setHeaderLabel(QStringLiteral(".dex"));

    ui->disasmView->horizontalScrollBar()->setStyleSheet(QLatin1String(kHorizontalScrollBarStyle));
    ui->disasmView->verticalScrollBar()->setStyleSheet(QLatin1String(kVerticalScrollBarStyle));
    ui->infoView->horizontalScrollBar()->setStyleSheet(QLatin1String(kHorizontalScrollBarStyle));
    ui->infoView->verticalScrollBar()->setStyleSheet(QLatin1String(kVerticalScrollBarStyle));

    methodCombo = new QComboBox(ui->mainToolBar);
    methodCombo->setObjectName(QStringLiteral("methodCombo"));
    ui->mainToolBar->insertWidget(ui->actionSearch_text_left, methodCombo);
    QSizePolicy comboPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    comboPolicy.setHorizontalStretch(1);
    methodCombo->setSizePolicy(comboPolicy);
    methodCombo->setVisible(true);
    connect(methodCombo, qOverload<int>(&QComboBox::activated), this, &Corvane::GoToRowByIndex);
    ui->mainToolBar->insertSeparator(ui->actionSearch_text_left);

    searchEdit = new QLineEdit(ui->mainToolBar);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    ui->mainToolBar->insertWidget(ui->actionSearch_text_right, searchEdit);
    searchEdit->setVisible(true);
    connect(searchEdit, &QLineEdit::returnPressed, this, &Corvane::on_actionSearch_text_right_triggered);

    lastSearchRow = 0;
    model = std::make_unique<corvane::DexModel>();
    fileLoaded = false;

    chooseFile = [](QWidget* parent, const QString& startFolder) {
        return QFileDialog::getOpenFileName(parent, tr("Open dex file"), startFolder, tr("dex files (*.dex)"));
    };
    setAcceptDrops(true);
}

Corvane::~Corvane()
{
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
    corvane::MappedFile mapped(path);
    if (!mapped.isMapped()) {
        Log(refused.arg(mapped.error()));
        return false;
    }
    corvane::DexLoadResult loaded = corvane::LoadDexFile(mapped.view());
    if (!loaded.ok()) {
        Log(refused.arg(QString::fromStdString(loaded.error)));
        return false;
    }

    model = std::move(loaded.model);
    computedAdler32 = loaded.computedAdler32;
    computedSha1 = QByteArray(reinterpret_cast<const char*>(loaded.computedSha1.data()),
                              qsizetype(loaded.computedSha1.size()));
    lastFolder = QFileInfo(path).absolutePath();
    for (const std::string& note : loaded.notes)
        Log(QStringLiteral("[WARNING] ") + QString::fromStdString(note));
    Log(tr("\r\n[INFO] File %1 fully loaded").arg(path));
    fileLoaded = true;
    return true;
}
void Corvane::on_actionHeader_item_triggered() {}
void Corvane::on_actionMap_list_triggered() {}
void Corvane::on_actionString_id_item_triggered() {}
void Corvane::on_actionType_id_item_triggered() {}
void Corvane::on_actionProto_id_item_triggered() {}
void Corvane::on_actionField_id_item_triggered() {}
void Corvane::on_actionMethod_id_item_triggered() {}
void Corvane::LoadFile(QTreeWidgetItem*) {}
void Corvane::GoToRowByIndex(int) {}
void Corvane::on_disasmView_cellDoubleClicked(int, int) {}
void Corvane::on_actionSearch_text_right_triggered() {}
void Corvane::on_actionSearch_text_left_triggered() {}

void Corvane::ShowExtraComment()
{
    ui->infoView->clear();
    const int row = ui->disasmView->currentRow();
    if (row >= 0 && row < extraComments.size())
        ui->infoView->appendPlainText(extraComments.at(row));
}

void Corvane::on_disasmView_itemSelectionChanged()
{
    if (QTableWidgetItem* current = ui->disasmView->currentItem())
        ui->disasmView->scrollToItem(current, QAbstractItemView::EnsureVisible);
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
