// The seven structure dialogs of the Show menu over their lifetime: each is
// made the first time it is asked for once a file is open, filled for the DEX
// file shown at that moment, and shown modeless. Another file, or another DEX
// file of an app, refills the dialogs that are open at once and the hidden
// ones when they are next shown.
#pragma once

#include "session/AppSession.h"
#include "gui/StructureDialog.h"
#include "gui/StructureTables.h"

#include <QtCore/QObject>

#include <array>

class QWidget;

namespace corvane {

class StructureDialogs : public QObject {
    Q_OBJECT

public:
    // The dialogs are children of window, and go with it.
    explicit StructureDialogs(QWidget* window);

    // Shows, raises and activates the dialog of table id for dex, DEX file
    // dexIndex of the open app; dexName says which DEX file of an app it is,
    // and is empty for a DEX file alone.
    void Show(StructureTableId id, const SessionDex& dex, size_t dexIndex, const QString& dexName);
    // Another file is open, or another DEX file of the app is shown.
    void FollowDex(const SessionDex& dex, size_t dexIndex, const QString& dexName);

    // The dialogs' tables follow the window's zoom.
    void SetZoom(int steps);

    StructureDialog* dialog(StructureTableId id) const { return dialogs[size_t(id)]; }

    // How the strings dialog lists the code lines that use a string.
    void setUsageRows(StructureDialog::UsageRows rows) { usageRows = std::move(rows); }
    void setListings(ListingProgress* progress) { listings = progress; }

signals:
    // A dialog's row asks for every use of its id, in the DEX file the dialogs show.
    void UsagesWanted(corvane::Target target);
    // A dialog's row asks for the definition of its id.
    void DefinitionWanted(corvane::Target target);
    void RenameWanted(corvane::Target target);
    // A listing line the strings dialog found asks to be shown.
    void ListingRowWanted(corvane::Location at);

private:
    void FillIfStale(StructureTableId id, const SessionDex& dex, size_t dexIndex, const QString& dexName);

    QWidget* window;
    std::array<StructureDialog*, kStructureTables.size()> dialogs{};
    std::array<quint64, kStructureTables.size()> filledFor{};
    int zoom = 0;
    quint64 shownCount = 1;  // counts the DEX files shown; a dialog filled for an earlier one is stale
    StructureDialog::UsageRows usageRows;
    ListingProgress* listings = nullptr;
};

} // namespace corvane
