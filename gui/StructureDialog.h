// A modeless dialog that shows one structure table of the opened file, as its
// definition describes it; the string table's dialog also searches the
// listings for the lines that use a string.
#pragma once

#include "gui/OpenedDex.h"
#include "gui/StructureTables.h"

#include <QtWidgets/QDialog>

class QTableView;

namespace corvane {

class StructureDialog : public QDialog {
    Q_OBJECT

public:
    StructureDialog(const StructureTable& definition, QWidget* parent);

    // Shows dex's rows, replacing what was shown; the title names the DEX
    // file of an app when dexName is not empty.
    void Fill(const OpenedDex& dex, const QString& dexName = QString());

    QTableView* table() const { return view; }
    // The rows in the order they were filled, whatever the view's sort order.
    const StructureTableModel& rows() const { return *model; }
    // The listing lines of the last usage search ("File", "Line"); null but in the strings dialog.
    const StructureTableModel* usages() const { return usageModel; }

    // Lists the listing lines that use the string of the table's row (in view order).
    void SearchUsages(int row);

private:
    QTableView* MakeTable(QWidget* parent, const char* objectName, StructureTableModel* rows);
    void AddUsagePane(QLayout* layout);

    const StructureTable& definition;
    QTableView* view = nullptr;
    StructureTableModel* model = nullptr;
    QTableView* usageView = nullptr;
    StructureTableModel* usageModel = nullptr;
    QString listingFolder;
};

} // namespace corvane
