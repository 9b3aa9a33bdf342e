// The hits of a search of every listing: per hit the class, the line (from 1,
// as editors count them) and the line's text without the blanks around it,
// with where the match stands in that text, for a view to mark. Hits come in
// batches while the search runs.
#pragma once

#include "session/AppSession.h"

#include <QtCore/QAbstractTableModel>

#include <vector>

namespace corvane {

struct SearchHit {
    Location at;
    QString text;  // the row as the listing shows it
    qsizetype matchStart = 0;
    qsizetype matchLength = 0;
};

class SearchResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ClassColumn, LineColumn, TextColumn, ColumnCount };
    enum Role {
        // The match in the text column's text: where it starts, and its length.
        MatchStartRole = Qt::UserRole + 1,
        MatchLengthRole,
    };
    // A search stops keeping hits after this many: enough to read, bounded in memory.
    static constexpr size_t kMostHits = 100000;

    explicit SearchResultsModel(QObject* parent = nullptr);

    // Hits will name classes of app; the list is emptied.
    void Reset(const AppSession* app);
    // Appends hits; false once the list is full.
    bool Add(std::vector<SearchHit>&& hits);
    const Location& location(int row) const { return hits[size_t(row)].at; }
    const SearchHit& hit(int row) const { return hits[size_t(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant TextData(const SearchHit& hit, int role) const;
    QVariant ClassData(const SearchHit& hit, int role) const;

    const AppSession* app = nullptr;
    std::vector<SearchHit> hits;
};

} // namespace corvane
