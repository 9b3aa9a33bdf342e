/*
 * Keeps the hits of a listing search as a flat table that a view reads. Reset ties the table to a
 * session and empties it, then Add appends batches until the table is full. A hit holds indices
 * and text only, so data looks up the class name in the session and works out the trimmed text
 * whenever a view asks. The session is not owned and must stay alive while the model points to it.
 */
#include "gui/SearchResultsModel.h"

#include "gui/CodeNames.h"

#include <algorithm>

namespace corvane {

SearchResultsModel::SearchResultsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Session and hits change within one model reset, because a hit's indices have meaning only in the
// session they came from. After a null session, data returns nothing.
void SearchResultsModel::Reset(const AppSession* shown)
{
    beginResetModel();
    app = shown;
    hits.clear();
    endResetModel();
}

bool SearchResultsModel::Add(std::vector<SearchHit>&& more)
{
    // This cannot wrap around, since hits never grows past kMostHits. With 99990 hits held and 25
    // offered, room and taken are 10, rows 99990 to 99999 are added and the result is false.
    const size_t room = kMostHits - hits.size();
    const size_t taken = std::min(room, more.size());
    if (taken > 0) {
        // Qt wants the last row inclusive, so an empty batch must not get here.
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

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= hits.size() || !app)
        return {};
    const SearchHit& hit = hits[size_t(index.row())];
    switch (index.column()) {
    case ClassColumn:
        return ClassData(hit, role);
    case LineColumn:
        return role == Qt::DisplayRole ? QVariant(int(hit.at.row) + 1) : QVariant();
    case TextColumn:
        return TextData(hit, role);
    default:
        return {};
    }
}

// The class by its name; which DEX file of an app holds it, in the tooltip.
QVariant SearchResultsModel::ClassData(const SearchHit& hit, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const SessionDex& dex = app->dex(hit.at.dex);
    const QString name = ClassName(dex.names, hit.at.classIndex);
    if (role == Qt::ToolTipRole && app->isArchive())
        return tr("%1\nin %2").arg(name, QString::fromStdString(dex.name()));
    return name;
}

// The row's text without its indentation, and the match moved with it.
QVariant SearchResultsModel::TextData(const SearchHit& hit, int role) const
{
    // The match is moved left by the blanks removed and cut to what remains. With 4 blanks,
    // matchStart 2 and matchLength 5, the start is clamped from -2 to 0 and the end is 3, so the
    // length is 3.
    qsizetype first = 0;
    while (first < hit.text.size() && hit.text.at(first).isSpace())
        ++first;
    const QString shown = hit.text.trimmed();
    const qsizetype start = std::clamp<qsizetype>(hit.matchStart - first, 0, shown.size());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return shown;
    case MatchStartRole:
        return start;
    case MatchLengthRole:
        return std::clamp<qsizetype>(hit.matchStart + hit.matchLength - first, start, shown.size()) - start;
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
