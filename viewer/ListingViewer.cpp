// The listing table: loading a class listing, the method box, following
// gotos, searching, and the extra comment of the selected row.
#include "app/Corvane.h"

#include "app/CorvaneUi.h"
#include "listing/ListingText.h"

#include <QtCore/QFile>

#include <algorithm>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>

namespace {

const QColor kHeadingColour(128, 139, 237);
const QColor kBlockCommentColour(205, 139, 0);
const QColor kLineCommentColour(205, 139, 51);

QString rowText(const QTableWidget* table, int row, int column = 0)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

void Corvane::LoadFile(QTreeWidgetItem* item)
{
    if (!item)
        return;
    ui->infoView->clear();
    methodRows.clear();
    // Class items know their listing file; member items have none.
    QFile file(item->data(0, kListingPathRole).toString());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    lastSearchRow = 0;
    const QByteArray bytes = file.readAll();
    file.close();
    const int rowCount = int(std::count(bytes.begin(), bytes.end(), '\n')) + 1;

    QTableWidget* table = ui->disasmView;
    // Clearing the selection is a selection change: the selection slots still
    // see the previous listing's current row and extra comments.
    table->clearSelection();
    table->clear();
    table->setRowCount(rowCount);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem(item->text(0)));
    methodCombo->clear();
    extraComments.clear();

    table->setUpdatesEnabled(false);
    // The rows exist already; announcing each new cell to the view one by one
    // costs more than filling them. The view repaints once at the end.
    const QSignalBlocker quietModel(table->model());
    extraComments.reserve(rowCount);
    QStringList headings;
    const QBrush headingBrush(kHeadingColour), blockBrush(kBlockCommentColour), lineBrush(kLineCommentColour);
    int r = 0;
    corvane::ParseListing(bytes, [&](corvane::ListingRow&& row) {
        auto* cell = new QTableWidgetItem(row.text);
        switch (row.kind) {
        case corvane::RowKind::Heading:
            cell->setForeground(headingBrush);
            headings << row.heading;
            methodRows << r;
            break;
        case corvane::RowKind::BlockComment: cell->setForeground(blockBrush); break;
        case corvane::RowKind::LineComment: cell->setForeground(lineBrush); break;
        case corvane::RowKind::Plain: break;
        }
        table->setItem(r++, 0, cell);
        extraComments << row.extraComment;
    });
    methodCombo->addItems(headings);
    table->model()->blockSignals(false);

    table->hide();
    table->resizeColumnToContents(0);
    table->show();
    table->scrollToTop();
    table->setUpdatesEnabled(true);
}

void Corvane::GoToRowByIndex(int comboIndex)
{
    if (comboIndex < 0 || comboIndex >= methodRows.size())
        return;
    const int row = methodRows.at(comboIndex);
    if (QTableWidgetItem* cell = ui->disasmView->item(row, 0))
        ui->disasmView->scrollToItem(cell, QAbstractItemView::PositionAtCenter);
    ui->disasmView->setCurrentCell(row, 0);
}

void Corvane::on_disasmView_cellDoubleClicked(int row, int column)
{
    QTableWidget* table = ui->disasmView;
    const QString text = rowText(table, row, column);
    if (!text.contains(QLatin1String("goto _")))
        return;
    const qsizetype start = text.indexOf(QLatin1Char('_'));
    const qsizetype end = text.indexOf(QLatin1Char(';'), start);
    const QString target = QStringLiteral("    ") + text.mid(start, end < 0 ? -1 : end - start) + QLatin1Char(':');

    // Labels stand inside the clicked method, which empty rows bound on both sides.
    const auto jumpTo = [&](int r) {
        table->setCurrentCell(r, column);
        table->scrollToItem(table->item(r, column), QAbstractItemView::PositionAtCenter);
    };
    for (int r = row + 1; r < table->rowCount(); ++r) {
        const QString candidate = rowText(table, r, column);
        if (candidate.isEmpty())
            break;
        if (candidate == target) {
            jumpTo(r);
            break;
        }
    }
    for (int r = row - 1; r >= 0; --r) {
        const QString candidate = rowText(table, r, column);
        if (candidate.isEmpty())
            break;
        if (candidate == target) {
            jumpTo(r);
            break;
        }
    }
}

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

void Corvane::on_actionSearch_text_right_triggered()
{
    QTableWidget* table = ui->disasmView;
    const int n = table->rowCount();
    if (n == 0)
        return;
    const int current = table->currentRow();
    int s = lastSearchRow;
    if (current >= 0) {
        s = (current + 1) % n;
        lastSearchRow = s;
    }
    const QString text = searchEdit->text();
    while (!rowText(table, s).contains(text, Qt::CaseInsensitive)) {
        s = (s + 1) % n;
        if (s == lastSearchRow) {
            ui->infoView->clear();
            ui->infoView->appendPlainText(tr("Text not found..."));
            return;
        }
    }
    table->setCurrentCell(s, 0);
    lastSearchRow = s;
    table->scrollToItem(table->item(s, 0), QAbstractItemView::PositionAtCenter);
}

void Corvane::on_actionSearch_text_left_triggered()
{
    QTableWidget* table = ui->disasmView;
    const int n = table->rowCount();
    if (n == 0)
        return;
    const int current = table->currentRow();
    int s = lastSearchRow;
    if (current == 0) {
        s = n - 1;
        lastSearchRow = s;
    } else if (current > 0) {
        s = current - 1;
        lastSearchRow = s;
    }
    const QString text = searchEdit->text();
    while (!rowText(table, s).contains(text, Qt::CaseInsensitive)) {
        s = s == 0 ? n - 1 : s - 1;
        if (s == lastSearchRow) {
            ui->infoView->clear();
            ui->infoView->appendPlainText(tr("Text not found..."));
            return;
        }
    }
    table->setCurrentCell(s, 0);
    lastSearchRow = s;
    table->scrollToItem(table->item(s, 0), QAbstractItemView::PositionAtCenter);
}
