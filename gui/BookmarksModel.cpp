/*
 * Presents a list of notes as a flat, read-only table. A row number is the entry's position in the
 * list, so the row lookups and the cell texts agree as long as the list changes only inside a
 * model reset.
 */
#include "gui/BookmarksModel.h"

namespace corvane {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

} // namespace

BookmarksModel::BookmarksModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void BookmarksModel::Fill(std::vector<NoteEntry> notes)
{
    // The reset makes attached views drop their old indexes and selection, which would otherwise
    // point into the replaced list.
    beginResetModel();
    entries = std::move(notes);
    endResetModel();
}

void BookmarksModel::Clear()
{
    beginResetModel();
    entries.clear();
    endResetModel();
}

std::optional<Anchor> BookmarksModel::AnchorAt(int row) const
{
    // A row of -1, as for no current row, gives nothing, as does one past the end.
    return row >= 0 && size_t(row) < entries.size() ? entries[size_t(row)].at : std::nullopt;
}

bool BookmarksModel::IsStale(int row) const
{
    return row >= 0 && size_t(row) < entries.size() && entries[size_t(row)].stale;
}

// Entries have no children, so a valid parent has no rows.
int BookmarksModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries.size()); }

int BookmarksModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BookmarksModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= entries.size())
        return {};
    const NoteEntry& entry = entries[size_t(index.row())];
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case PlaceColumn: return text(entry.place);
    // An entry without an anchor is a given name, shown as "named Foo" for the name "Foo".
    case CommentColumn: return entry.at ? text(entry.comment) : tr("named %1").arg(text(entry.givenName));
    case StateColumn: return entry.stale ? tr("stale") : QString();
    default: return {};
    }
}

QVariant BookmarksModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case PlaceColumn: return tr("Place");
    case CommentColumn: return tr("Comment");
    case StateColumn: return tr("State");
    default: return {};
    }
}

} // namespace corvane
