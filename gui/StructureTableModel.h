// The rows of one structure table: texts filled once per file, every cell
// owning its text. A cell without text is empty, not an empty text: sorting
// leaves its rows at the end.
#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <vector>

namespace corvane {

// Cells row by row; a null QString is a cell without text.
struct StructureRows {
    int columns = 0;
    std::vector<QString> cells;
    int rowCount() const { return columns ? int(cells.size()) / columns : 0; }
};

class StructureTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    StructureTableModel(const QStringList& titles, const QFont& titleFont, QObject* parent = nullptr);

    void SetRows(StructureRows rows);
    // The text of a cell, null when it has none.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList titles;
    QFont titleFont;
    StructureRows rows;
};

// Sorts whole rows by the text of one column, stably; rows whose cell in
// that column is empty stay at the end in either order.
class StructureSortModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace corvane
