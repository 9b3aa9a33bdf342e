// The seven structure dialogs of the Show menu over their lifetime: each is
// made the first time it is asked for once a file is open, filled for the file
// open at that moment, and shown modeless. Another open refills the dialogs
// that are open at once and the hidden ones when they are next shown.
#pragma once

#include "gui/OpenedDex.h"
#include "gui/StructureTables.h"

#include <QtCore/QObject>

#include <array>

class QWidget;

namespace corvane {

class StructureDialog;

class StructureDialogs : public QObject {
    Q_OBJECT

public:
    // The dialogs are children of window, and go with it.
    explicit StructureDialogs(QWidget* window);

    // Shows, raises and activates the dialog of table id for dex.
    void Show(StructureTableId id, const OpenedDex& dex);
    // A new file is open.
    void FollowNewFile(const OpenedDex& dex);

    StructureDialog* dialog(StructureTableId id) const { return dialogs[size_t(id)]; }

private:
    void FillIfStale(StructureTableId id, const OpenedDex& dex);

    QWidget* window;
    std::array<StructureDialog*, kStructureTables.size()> dialogs{};
    std::array<quint64, kStructureTables.size()> filledFor{};
    quint64 openCount = 1;  // counts opens; a dialog filled for an earlier one is stale
};

} // namespace corvane
