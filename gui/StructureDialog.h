// A modeless dialog that shows one structure table of the opened file, as its
// definition describes it. The rows of the id tables lead to their usages in
// the code; the string table's dialog also lists the listing lines that use a
// string, or that hold its text, and each of those lines leads to its row in
// the listing.
#pragma once

#include "session/AppSession.h"
#include "gui/StructureTables.h"

#include <QtCore/QHash>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

namespace corvane {
class ListingProgress;

// The listing lines a search of the strings dialog found: their cells
// ("File", "Line") and, line by line, the listing row each one is (none for
// a line of a file in the listing folder that is no class's listing).
struct ListingLines {
    StructureRows cells{2, {}};
    std::vector<std::optional<Location>> places;
};

class StructureDialog : public QDialog {
    Q_OBJECT

public:
    StructureDialog(const StructureTable& definition, QWidget* parent);

    // Shows the rows of dex, DEX file dexIndex of the open app, replacing
    // what was shown; the title names the DEX file of an app when dexName is
    // not empty.
    void Fill(const SessionDex& dex, size_t dexIndex, const QString& dexName = QString());
    // The tables' text, steps points away from its own size.
    void SetZoom(int steps);

    QTableView* table() const { return view; }
    // The rows in the order they were filled, whatever the view's sort order.
    const StructureTableModel& rows() const { return *model; }
    // The listing lines of the last usage search ("File", "Line"); null but in the strings dialog.
    const StructureTableModel* usages() const { return usageModel; }

    // The listing lines of the code that uses a target of the shown DEX file.
    using UsageRows = std::function<ListingLines(Target)>;
    void setUsageRows(UsageRows rows) { usageRows = std::move(rows); }
    // What says whether every listing is written: the searches below wait
    // for them, saying so in the title, and then run by themselves.
    void setListings(ListingProgress* progress) { listings = progress; }

    // Lists the listing lines whose code uses the string of the table's row (in view order).
    void SearchUsages(int row);
    // Lists the listing lines that hold the text of the string of the table's row.
    void SearchText(int row);
    // Asks for every use of the row's id, shown below the listing.
    void FindUsages(int row);
    // Asks to go where the app defines the row's class, field or method.
    void GoToDefinition(int row);
    // Asks to go to the listing row of the usage table's row.
    void GoToListingLine(int row);

signals:
    void UsagesWanted(corvane::Target target);
    void DefinitionWanted(corvane::Target target);
    void RenameWanted(corvane::Target target);
    void ListingRowWanted(corvane::Location at);

private:
    QTableView* MakeTable(QWidget* parent, const char* objectName, StructureTableModel* rows);
    void AddUsagePane(QLayout* layout);
    void AddUsageActions();
    // The id that the table's row (in view order) stands for.
    std::optional<Target> TargetOfRow(int row) const;
    void ShowListingLines(ListingLines lines);
    // Where a listing line of the text search is: the class of the listing file named.
    std::optional<Location> PlaceOf(const QString& fileName, int line);

    const StructureTable& definition;
    QTableView* view = nullptr;
    StructureTableModel* model = nullptr;
    QLineEdit* filterField = nullptr;
    QSortFilterProxyModel* shownRows = nullptr;
    QTableView* usageView = nullptr;
    StructureTableModel* usageModel = nullptr;
    ListingProgress* listings = nullptr;
    QString shownTitle;
    // True when the listings are not all written: again runs once they are.
    bool WaitForListings(std::function<void()> again);
    const SessionDex* shownDex = nullptr;
    size_t shownDexIndex = 0;
    QHash<QString, uint32_t> classOfListingFile;       // made at the first text search after a fill
    std::vector<std::optional<Location>> usagePlaces;  // per row of the usage table
    UsageRows usageRows;
};

} // namespace corvane
