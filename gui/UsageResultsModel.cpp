#include "gui/UsageResultsModel.h"

#include "gui/CodeNames.h"

namespace corvane {

UsageResultsModel::UsageResultsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void UsageResultsModel::SetUses(std::vector<Location> uses, const AppSession& app)
{
    beginResetModel();
    entries.clear();
    entries.reserve(uses.size());
    rows.Clear();
    for (const Location& use : uses) {
        const SessionDex& dex = app.dex(use.dex);
        const std::optional<uint32_t> method = app.references().MethodAt(use);
        const std::vector<std::string>& paths = dex.listings.paths;
        entries.push_back({use, ClassName(dex.names, use.classIndex),
                           method ? MethodName(dex.names, *method) : QString(),
                           use.classIndex < paths.size() ? QString::fromStdString(paths[use.classIndex]) : QString()});
    }
    endResetModel();
}

void UsageResultsModel::Clear()
{
    beginResetModel();
    entries.clear();
    rows.Clear();
    endResetModel();
}

int UsageResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries.size());
}

int UsageResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UsageResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= entries.size())
        return {};
    if (role != Qt::DisplayRole && (role != Qt::ToolTipRole || index.column() == LineColumn))
        return {};
    const Entry& entry = entries[size_t(index.row())];
    switch (index.column()) {
    case ClassColumn: return entry.className;
    case MethodColumn: return entry.methodName;
    case LineColumn: return int(entry.where.row) + 1;
    case RowColumn: return rows.RowText(entry.listingPath, entry.where.row);
    default: return {};
    }
}

QVariant UsageResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ClassColumn: return tr("Class");
    case MethodColumn: return tr("Method");
    case LineColumn: return tr("Line");
    case RowColumn: return tr("Row");
    default: return {};
    }
}

} // namespace corvane
