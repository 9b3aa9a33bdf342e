// The Bookmarks pane's table: every bookmark with its comment, then whatever
// of the project the app no longer has (after a new release: a class or a
// member gone), marked "stale" rather than dropped, so that nothing a user
// noted vanishes unseen (session/NotesList.h lists them).
#pragma once

#include "session/NotesList.h"

#include <QtCore/QAbstractTableModel>

#include <optional>
#include <vector>

namespace corvane {

class BookmarksModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { PlaceColumn, CommentColumn, StateColumn, ColumnCount };

    explicit BookmarksModel(QObject* parent = nullptr);

    // The entries of a project, in place of those before.
    void Fill(std::vector<NoteEntry> notes);
    void Clear();

    // The anchor of a bookmark or a stale comment on row; nothing for a stale name.
    std::optional<Anchor> AnchorAt(int row) const;
    bool IsStale(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<NoteEntry> entries;
};

} // namespace corvane
