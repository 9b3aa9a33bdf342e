#include "gui/StructureDialogs.h"

#include "gui/StructureDialog.h"

#include <QtWidgets/QWidget>

namespace corvane {

StructureDialogs::StructureDialogs(QWidget* window)
    : QObject(window)
    , window(window)
{
}

void StructureDialogs::FillIfStale(StructureTableId id, const OpenedDex& dex)
{
    const size_t k = size_t(id);
    if (filledFor[k] != openCount) {
        dialogs[k]->Fill(dex);
        filledFor[k] = openCount;
    }
}

void StructureDialogs::Show(StructureTableId id, const OpenedDex& dex)
{
    StructureDialog*& dialog = dialogs[size_t(id)];
    if (!dialog)
        dialog = new StructureDialog(StructureTableFor(id), window);
    FillIfStale(id, dex);
    if (!dialog->isActiveWindow()) {
        dialog->raise();
        dialog->activateWindow();
    }
    dialog->show();
}

void StructureDialogs::FollowNewFile(const OpenedDex& dex)
{
    ++openCount;
    for (StructureTableId id : kStructureTables) {
        if (dialogs[size_t(id)] && dialogs[size_t(id)]->isVisible())
            FillIfStale(id, dex);
    }
}

} // namespace corvane
