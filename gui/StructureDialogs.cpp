/*
 * Keeps at most one dialog per structure table, made when it is first shown and reused afterwards.
 * FollowDex raises shownCount whenever another DEX file is to be shown, and a dialog is filled
 * again only if its entry in filledFor differs from that count. Hidden dialogs thus cost nothing
 * until Show brings them up to date.
 */
#include "gui/StructureDialogs.h"

#include <QtWidgets/QWidget>

namespace corvane {

StructureDialogs::StructureDialogs(QWidget* window)
    : QObject(window)
    , window(window)
{
}

// The dialog must already exist, as it is used without a check.
void StructureDialogs::FillIfStale(StructureTableId id, const SessionDex& dex, size_t dexIndex,
                                   const QString& dexName)
{
    const size_t k = size_t(id);
    if (filledFor[k] != shownCount) {
        dialogs[k]->Fill(dex, dexIndex, dexName);
        filledFor[k] = shownCount;
    }
}

void StructureDialogs::SetZoom(int steps)
{
    zoom = steps;
    for (StructureDialog* dialog : dialogs) {
        if (dialog)
            dialog->SetZoom(steps);
    }
}

void StructureDialogs::Show(StructureTableId id, const SessionDex& dex, size_t dexIndex, const QString& dexName)
{
    // A reference to the array slot, so that the new dialog is stored there.
    StructureDialog*& dialog = dialogs[size_t(id)];
    if (!dialog) {
        dialog = new StructureDialog(StructureTableFor(id), window);
        // The function is looked up at each search, so one set or replaced later still takes
        // effect. The listings pointer below is handed over once, as it is now.
        dialog->setUsageRows([this](Target target) { return usageRows ? usageRows(target) : ListingLines{}; });
        dialog->setListings(listings);
        connect(dialog, &StructureDialog::UsagesWanted, this, &StructureDialogs::UsagesWanted);
        connect(dialog, &StructureDialog::DefinitionWanted, this, &StructureDialogs::DefinitionWanted);
        connect(dialog, &StructureDialog::RenameWanted, this, &StructureDialogs::RenameWanted);
        connect(dialog, &StructureDialog::ListingRowWanted, this, &StructureDialogs::ListingRowWanted);
        // A new dialog takes over the zoom chosen before it existed.
        dialog->SetZoom(zoom);
    }
    FillIfStale(id, dex, dexIndex, dexName);
    if (!dialog->isActiveWindow()) {
        dialog->raise();
        dialog->activateWindow();
    }
    dialog->show();
}

void StructureDialogs::FollowDex(const SessionDex& dex, size_t dexIndex, const QString& dexName)
{
    ++shownCount;
    for (StructureTableId id : kStructureTables) {
        if (dialogs[size_t(id)] && dialogs[size_t(id)]->isVisible())
            FillIfStale(id, dex, dexIndex, dexName);
    }
}

} // namespace corvane
