// gui/: the window and what it shows. Models hold the state (a listing, the
// class tree, the structure tables) and are tested without widgets; panes and
// dialogs show them; the main window only wires the parts together.
//
// The main window: the class tree beside the listing and the log, the menus
// and the toolbar. It wires the parts together: the open file, the tree
// model, the listing pane and the structure dialogs.
#pragma once

#include "gui/ClassTreeModel.h"
#include "gui/DexDocument.h"
#include "gui/NavigationHistory.h"
#include "gui/QuickOpenModel.h"
#include "gui/StructureTables.h"
#include "gui/UsageResultsModel.h"
#include "gui/WindowSettings.h"

#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;

namespace Ui { class Corvane; }
namespace corvane {
class ListingModel;
class ListingPane;
class AppOverviewDialog;
class ComparisonDialog;
class QuickOpenDialog;
class SearchEverywherePane;
class StructureDialog;
class StructureDialogs;
} // namespace corvane

class Corvane : public QMainWindow {
    Q_OBJECT

public:
    explicit Corvane(QWidget* parent = nullptr);
    ~Corvane() override;

    // Opens a DEX file, as File, Open does once its dialog has given a path.
    // Returns true when the file was loaded; a refused file changes nothing
    // but the log.
    bool OpenFile(const QString& path);

    // What File, Open asks for a path; an empty path means the user cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;
    void setFileChooser(FileChooser chooser) { chooseFile = std::move(chooser); }

    // Read-only views of the window's state, for tools and tests.
    bool isFileLoaded() const { return document.isLoaded(); }
    // The DEX file the dialogs show: the one of the current tree item, the first one at first.
    const corvane::DexModel& dexModel() const;
    const corvane::OpenedApp& app() const { return document.app(); }
    quint32 adler32() const { return document.current().computedAdler32; }
    const QByteArray& sha1() const { return document.current().computedSha1; }
    const corvane::ListingFolder& listingFolder() const { return document.listingFolder(); }
    const corvane::ClassTreeModel& classTree() const { return classes; }
    const corvane::ListingModel& listing() const;
    corvane::StructureDialog* structureDialog(corvane::StructureTableId id) const;
    const corvane::AppReferences& references() const { return document.references(); }
    const corvane::UsageResultsModel& usages() const { return usageResults; }
    corvane::QuickOpenModel& quickOpenList() { return quickOpen; }
    corvane::SearchEverywherePane& searchEverywhere() { return *searchPane; }
    const corvane::NavigationHistory& history() const { return navigation; }
    // What listing row refers to in descriptor form, one per line, or else what it defines.
    QString RowReferencesText(int row) const;
    // The listing row on screen: its DEX file, class and selected row; nothing before a class is shown.
    std::optional<corvane::Location> here() const;

    // Following the code. Each jump remembers where it left for Back.
    void GoTo(const corvane::Location& to);
    // The definition of what the listing row refers to.
    void GoToDefinition(int row);
    // Where the app defines target, an id of DEX file dex.
    void GoToDefinitionOf(size_t dex, corvane::Target target);
    // Every use of target, an id of DEX file dex, in the usages pane.
    void FindUsages(size_t dex, corvane::Target target);
    // What the listing row defines or refers to, in the usages pane.
    void FindUsagesOfRow(int row);
    // The use in row of the usages pane.
    void GoToUsage(int row);
    void Back();
    void Forward();
    void QuickOpen();
    // File > Compare with...: the open app against an older version of it.
    bool CompareWith(const QString& olderPath);
    corvane::ComparisonDialog* comparison() const { return comparisonDialog; }
    // Show > App overview: shown first after an app opens.
    void ShowOverview();
    corvane::AppOverviewDialog* appOverview() const { return overviewDialog; }
    void GoToClassNamed(const QString& className);
    void ShowPackageInTree(const QString& package);

    // Puts back the window's size and panes as the last run left them; false
    // when nothing was stored, and the window keeps its first layout.
    bool RestoreLayout();
    // Font steps away from the normal size of the listing, the log and the dialogs' tables.
    void SetZoom(int steps);
    int zoomSteps() const { return zoom; }
    void OpenRecentFile(const QString& path);

protected:
    // A DEX file or an app dropped on the window is opened like File, Open.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The mouse's back and forward buttons walk the history over the views.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AddToolbarFields();
    void ConnectActions();
    void ConnectNavigation();
    void AddContextMenus();
    void ChooseAndOpenFile();
    void ShowTreeItem(const QModelIndex& item);
    void FollowMemberItem(const QModelIndex& item);
    void KeepShownClassInTree();
    void ShowClassListing(const QModelIndex& item);
    void ShowFirstClass();
    void SelectInTree(const QModelIndex& item);
    void UpdateFileActions();
    void UpdateRecentMenu();
    void ShowStructureTable(corvane::StructureTableId id);
    void ShowAbout();
    void Log(const QString& text);
    void LogOpened(const QString& path, const corvane::OpenReport& report);
    QString DexTitle(size_t dex) const;
    void ShowLocation(const corvane::Location& at);
    void RememberRow(int row);
    void UpdateHistoryActions();
    void FindUsagesOfFocus();
    // One target of several on a row, chosen from a menu; the only one without asking.
    std::optional<corvane::Target> ChooseTarget(size_t dex, const std::vector<corvane::Target>& targets);
    corvane::StructureRows UsageRows(corvane::Target target) const;

    std::unique_ptr<Ui::Corvane> ui;
    QComboBox* methodCombo = nullptr;
    QAction* copyRows = nullptr;
    corvane::SearchEverywherePane* searchPane = nullptr;
    corvane::AppOverviewDialog* overviewDialog = nullptr;
    corvane::ComparisonDialog* comparisonDialog = nullptr;
    QLineEdit* searchEdit = nullptr;
    corvane::DexDocument document;
    corvane::ClassTreeModel classes;
    corvane::ListingPane* listingPane = nullptr;
    corvane::StructureDialogs* dialogs = nullptr;
    size_t shownDex = 0;  // the DEX file of the current tree item
    // The class whose listing is on screen; the tree's current item may be another.
    struct ShownClass {
        size_t dex;
        uint32_t classIndex;
    };
    std::optional<ShownClass> shownClass;
    bool navigating = false;             // the tree follows a jump: it is no jump of its own
    corvane::NavigationHistory navigation;
    corvane::UsageResultsModel usageResults;
    corvane::QuickOpenModel quickOpen;
    corvane::QuickOpenDialog* quickOpenDialog = nullptr;
    corvane::WindowSettings settings;
    int zoom = 0;
    FileChooser chooseFile;
    QString lastFolder;  // where the open dialog starts: the folder of the last opened file
};
