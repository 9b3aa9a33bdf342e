/*
 * Keeps a table's cells in one row-major vector and serves them to Qt's views; SetRows swaps the
 * whole set inside a model reset, so views drop their old indexes. A null cell leaves data() as an
 * invalid QVariant, and StructureSortModel::lessThan relies on that to tell an empty cell from a
 * text. Code that fills the rows must therefore give a null QString, not an empty one, where a row
 * should sort last.
 */
#include "gui/StructureTableModel.h"

namespace corvane {

StructureTableModel::StructureTableModel(const QStringList& titles, const QFont& titleFont, QObject* parent)
    : QAbstractTableModel(parent)
    , titles(titles)
    , titleFont(titleFont)
{
    rows.columns = int(titles.size());
}

void StructureTableModel::SetRows(StructureRows newRows)
{
    beginResetModel();
    rows = std::move(newRows);
    endResetModel();
}

QString StructureTableModel::text(int row, int column) const
{
    if (row < 0 || row >= rows.rowCount() || column < 0 || column >= rows.columns)
        return {};
    // With 3 columns, row 2, column 1 is cell 2 * 3 + 1 = 7.
    return rows.cells[size_t(row) * size_t(rows.columns) + size_t(column)];
}

int StructureTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows.rowCount();
}

int StructureTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(titles.size());
}

QVariant StructureTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QString cell = text(index.row(), index.column());
    return cell.isNull() ? QVariant() : QVariant(cell);
}

QVariant StructureTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers fall to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= titles.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return titles.at(section);
    if (role == Qt::FontRole)
        return titleFont;
    return {};
}

bool StructureSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant l = left.data(sortRole()), r = right.data(sortRole());
    if (!l.isValid() || !r.isValid()) {
        // Two empty cells count as equal, so the stable sort keeps their order.
        if (l.isValid() == r.isValid())
            return false;
        // Descending order compares the other way round, so an empty cell is
        // the largest when ascending and the smallest when descending: last in both.
        return sortOrder() == Qt::AscendingOrder ? l.isValid() : !l.isValid();
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace corvane
