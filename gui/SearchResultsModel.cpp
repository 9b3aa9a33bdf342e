#include "gui/SearchResultsModel.h"

#include "gui/CodeNames.h"

namespace corvane {

SearchResultsModel::SearchResultsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void SearchResultsModel::Reset(const AppSession* shown)
{
    beginResetModel();
    app = shown;
    hits.clear();
    endResetModel();
}

bool SearchResultsModel::Add(std::vector<SearchHit>&& more)
{
    const size_t room = kMostHits - hits.size();
    const size_t taken = std::min(room, more.size());
    if (taken > 0) {
        beginInsertRows({}, int(hits.size()), int(hits.size() + taken - 1));
        hits.insert(hits.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.begin() + taken));
        endInsertRows();
    }
    return hits.size() < kMostHits;
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(hits.size());
}

int SearchResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The text shows its match between guillemets, so that it stands out in a
// plain table: "v0 = «match»;".
QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= hits.size() || !app)
        return {};
    const SearchHit& hit = hits[size_t(index.row())];
    if (role == Qt::ToolTipRole && index.column() == TextColumn)
        return hit.text;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ClassColumn: {
        const SessionDex& dex = app->dex(hit.at.dex);
        const QString name = ClassName(dex.names, hit.at.classIndex);
        return app->isArchive() ? QString::fromStdString(dex.name()) + ": " + name : name;
    }
    case LineColumn:
        return int(hit.at.row) + 1;
    case TextColumn: {
        QString shown = hit.text;
        shown.insert(hit.matchStart + hit.matchLength, QChar(0xBB));
        shown.insert(hit.matchStart, QChar(0xAB));
        return shown.trimmed();
    }
    default:
        return {};
    }
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ClassColumn: return tr("Class");
    case LineColumn: return tr("Line");
    case TextColumn: return tr("Text");
    default: return {};
    }
}

} // namespace corvane
