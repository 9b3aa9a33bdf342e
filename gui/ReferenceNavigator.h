// Following references from what is on screen: the definition of what a
// listing row, a tree item or a dialog's row names, and every use of it in
// the usages pane. Each jump to code goes through the class browser, so it
// is remembered for Back. A resource id that a row loads is followed to its
// entry in the tree, and its uses are the code that loads it and the lines
// of XML that name it.
#pragma once

#include <functional>

#include "gui/ClassBrowser.h"
#include "gui/StructureDialog.h"
#include "gui/UsageResultsModel.h"
#include "session/AppSession.h"

#include <QtCore/QObject>

#include <optional>
#include <vector>

class QComboBox;
class QDockWidget;
class QTableView;
class QWidget;

namespace corvane {
class ListingProgress;

class ReferenceNavigator : public QObject {
    Q_OBJECT

public:
    // Uses are listed in usagesView inside usagesDock; a row that names
    // several targets asks which one in a menu over menuParent.
    ReferenceNavigator(ClassBrowser& browser, ListingPane& listing, QDockWidget* usagesDock, QComboBox* usageKinds,
                       QTableView* usagesView, QWidget* menuParent, QObject* parent = nullptr);

    // Another app is open: the uses listed go.
    void SetApp(const AppSession& app);
    // What says whether every listing is written; definitions and usages
    // asked for before they are wait, and follow by themselves.
    void setListings(ListingProgress* progress) { listings = progress; }
    const UsageResultsModel& usages() const { return usageResults; }
    // The uses listed read with the names the app shows now.
    void RefreshNames();

    // What the listing row refers to in descriptor form, one per line, or else what it defines.
    QString RowReferencesText(int row) const;
    // The definition of what the listing row refers to; a goto's label when it names nothing.
    void GoToDefinition(int row);
    // Where the app defines target, an id of DEX file dex.
    void GoToDefinitionOf(size_t dex, Target target);
    // Every use of target, an id of DEX file dex, in the usages pane.
    void FindUsages(size_t dex, Target target);
    // What the listing row defines or refers to, in the usages pane.
    void FindUsagesOfRow(int row);
    // Every use of the resource id: the rows that load it and the lines of XML that name it.
    void FindResourceUsages(uint32_t id);
    // One of the ids that a line of XML names, chosen from a menu when the
    // app's table holds more than one; the ids it does not hold (the
    // framework's) are not offered.
    std::optional<uint32_t> ChooseResource(const std::vector<uint32_t>& ids);
    // The use in row of the usages pane.
    void GoToUsage(int row);
    // The listing lines that use target, an id of the DEX file shown: each
    // listing file relative to the listing folder and the row there, and
    // where each one is.
    ListingLines UsageRows(Target target) const;

signals:
    // A message for the log.
    void Said(const QString& message);
    // A use on a line of a compiled XML file was chosen.
    void XmlLineChosen(const corvane::XmlUse& use);
    // The definition of a resource id that a row loads: its entry.
    void ResourceEntryWanted(uint32_t id);

private:
    // What a listing row on screen uses (calls, fields, types, strings,
    // caught types), defines, and the resource ids it loads.
    struct RowTargets {
        std::vector<Target> used;
        std::optional<Target> defined;
        std::vector<uint32_t> loaded;
    };
    RowTargets TargetsAt(size_t dex, uint32_t classIndex, int row) const;
    // One target of several on a row, chosen from a menu; the only one without asking.
    std::optional<Target> ChooseTarget(size_t dex, const std::vector<Target>& targets);
    QString DescriptorText(size_t dex, Target target) const;
    // "@string/app_name (0x7f080000)", or the id alone when the table does not hold it.
    QString ResourceText(uint32_t id) const;
    void ShowUsages(const QString& title);
    // The kinds the uses listed have, with their counts, to choose one from.
    void FillUsageKinds();

    ClassBrowser& browser;
    ListingPane& listing;
    QDockWidget* usagesDock;
    QComboBox* usageKinds;
    QTableView* usagesView;
    QWidget* menuParent;
    const AppSession* app = nullptr;
    ListingProgress* listings = nullptr;
    // True when the listings are not all written: again runs once they are.
    bool WaitForListings(const QString& what, std::function<void()> again);
    UsageResultsModel usageResults;
};

} // namespace corvane
