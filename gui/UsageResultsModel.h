// The uses of one method, field, class or string, as a table: the class and
// the method each stands in, its line in the listing (from 1, as editors count
// them) and the text of its row; each text whole in its tooltip too. Classes
// and methods are named when the uses are set; row texts are read from the
// listings only for the rows on screen.
#pragma once

#include "listing/ListingRowReader.h"
#include "session/AppSession.h"

#include <QtCore/QAbstractTableModel>

#include <vector>

namespace corvane {

class UsageResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ClassColumn, MethodColumn, LineColumn, RowColumn, ColumnCount };

    explicit UsageResultsModel(QObject* parent = nullptr);

    // Replaces the list with uses of app.
    void SetUses(std::vector<Location> uses, const AppSession& app);
    void Clear();

    const Location& location(int row) const { return entries[size_t(row)].where; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Entry {
        Location where;
        QString className;
        QString methodName;
        QString listingPath;
    };
    std::vector<Entry> entries;
    mutable ListingRowReader rows;
};

} // namespace corvane
