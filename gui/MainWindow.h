// gui/: the window and what it shows. Models hold the state (a listing, the
// class tree, the structure tables) and are tested without widgets; panes and
// dialogs show them; the main window only wires the parts together.
//
// The main window: the class tree beside the listing and the log, the menus
// and the toolbar. It opens files into a session of the core and wires the
// parts that show it: the class browser (tree, listing, history), the
// reference navigator (definitions and usages), the structure dialogs, the
// searches, the overview and the comparison. Its class keeps the name the
// window has always had.
#pragma once

#include "gui/ClassTreeModel.h"
#include "gui/OverviewModels.h"
#include "gui/QuickOpenModel.h"
#include "gui/StructureTables.h"
#include "gui/WindowSettings.h"
#include "diff/ComparisonSession.h"
#include "session/AppSession.h"

#include <QtWidgets/QMainWindow>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;

namespace Ui { class Corvane; }
namespace corvane {
class AppOverviewDialog;
class ClassBrowser;
class ComparisonDialog;
class ListingModel;
class ListingProgress;
class ListingPane;
class NavigationHistory;
class NoteActions;
class BytecodePane;
class QuickOpenDialog;
class ReferenceNavigator;
class ResourceBrowser;
class ResourcePane;
class SearchEverywherePane;
class StructureDialog;
class StructureDialogs;
class UsageResultsModel;
} // namespace corvane

class Corvane : public QMainWindow {
    Q_OBJECT

public:
    explicit Corvane(QWidget* parent = nullptr);
    ~Corvane() override;

    // Opens a DEX file or an app, as File, Open does once its dialog has
    // given a path. Returns true when it was loaded; a refused file, or an
    // open cancelled from its progress dialog, changes nothing but the log.
    bool OpenFile(const QString& path);
    // Asked at each step of an open, and while a comparison runs, besides
    // the progress dialog's Cancel: true cancels it (for tests and tools).
    using OpenCancel = std::function<bool(corvane::OpenStep step)>;
    void setOpenCancel(OpenCancel ask) { cancelOpen = std::move(ask); }
    // Apps of at least this many classes show their tree as soon as their
    // DEX files are read, and have their listings written behind it.
    static constexpr uint32_t kClassesWrittenBehind = 10000;
    void setWritingBehindFrom(uint32_t classes) { writingBehindFrom = classes; }
    // Their writing, shown in the status bar; every listing is written when no app writes behind its tree.
    corvane::ListingProgress& listingProgress() { return *listings; }

    // What File, Open and File, Compare with... ask for a path, titled for
    // what the file is for; an empty path means the user cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& startFolder)>;
    void setFileChooser(FileChooser chooser) { chooseFile = std::move(chooser); }

    // Read-only views of the window's state, for tools and tests.
    bool isFileLoaded() const { return session != nullptr; }
    // The open app; none before a file is open.
    const corvane::AppSession* openApp() const { return session.get(); }
    // The DEX file the dialogs show: the one of the current tree item, the first one at first.
    const corvane::DexModel& dexModel() const;
    // Its checksum and signature as computed from its bytes.
    quint32 adler32() const;
    QByteArray sha1() const;
    const corvane::ListingFolder& listingFolder() const;
    const corvane::ClassTreeModel& classTree() const { return classes; }
    const corvane::ListingModel& listing() const;
    corvane::StructureDialog* structureDialog(corvane::StructureTableId id) const;
    const corvane::AppReferences& references() const;
    const corvane::UsageResultsModel& usages() const;
    corvane::QuickOpenModel& quickOpenList() { return quickOpen; }
    // Renames, comments and bookmarks of the open app.
    corvane::NoteActions& notes() { return *noteActions; }
    corvane::BytecodePane& bytecode() { return *bytecodePane; }
    // The app's resource files, shown in the listing's place.
    corvane::ResourcePane& resourceFiles() { return *resourcePane; }
    corvane::ResourceBrowser& resourceBrowser() { return *resourceFileBrowser; }
    corvane::SearchEverywherePane& searchEverywhere() { return *searchPane; }
    const corvane::NavigationHistory& history() const;
    // What listing row refers to in descriptor form, one per line, or else what it defines.
    QString RowReferencesText(int row) const;
    // The listing row on screen: its DEX file, class and selected row; nothing before a class is shown.
    std::optional<corvane::Location> here() const;

    // Following the code. Each jump remembers where it left for Back.
    void GoTo(const corvane::Location& to);
    void GoToDefinition(int row);
    void GoToDefinitionOf(size_t dex, corvane::Target target);
    void FindUsages(size_t dex, corvane::Target target);
    void FindUsagesOfRow(int row);
    // Every use of a resource id: the code rows that load it and the lines of XML that name it.
    void FindResourceUsages(uint32_t id);
    void GoToUsage(int row);
    void Back();
    void Forward();
    void QuickOpen();
    // File > Compare with...: the open app against an older version of it.
    bool CompareWith(const QString& olderPath);
    corvane::ComparisonDialog* comparison() const { return comparisonDialog; }
    // Show > App overview: shown first after an app opens, unless a
    // comparison was asked for meanwhile, which then comes first.
    void ShowOverview();
    corvane::AppOverviewDialog* appOverview() const { return overviewDialog; }
    // The class whose DEX descriptor is given ("Lcom/x/Y;"), at its class line.
    void GoToClass(const std::string& descriptor);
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
    void ConnectFollowing();
    void AddContextMenus();
    void AddListingMenu();
    void AddTreeMenu();
    void ChooseAndOpenFile();
    // Removes the cached listings of every app that no running program shows.
    void ClearCache();
    // Reads the file and writes its listings in place of the open one's.
    corvane::Expected<corvane::WriteReport> OpenSession(const QString& path);
    void ShowApp();
    void UpdateFileActions();
    void ZoomViews();
    void UpdateRecentMenu();
    void ShowStructureTable(corvane::StructureTableId id);
    void FollowDex(size_t dex);
    void ShowAbout();
    void Log(const QString& text);
    // An error: in the log, and over the listing until dismissed or a file opens.
    void SayError(const QString& text);
    void ShowOverviewOfOpenedApp();
    void LogOpened(const QString& path, const corvane::WriteReport& report);
    void LogListingPlace(const corvane::WriteReport& report);
    corvane::WriteReport WriteListings(corvane::AppSession& opened, const corvane::OpenStepProgress& progress,
                                       const std::atomic<bool>* stop = nullptr);
    corvane::ListingPlace CachePlace() const;
    bool ShowsTreeFirst(const corvane::AppSession& opened) const;
    void ShowWrittenListings(const corvane::WriteReport& report);
    void WaitForListingsBeforeRename();
    void KeepNamedListings(corvane::AppSession& opened, corvane::WriteReport& written);
    void PlaceListingsAgain();
    // The comparison with the older version; nothing when it was cancelled.
    using Compared = corvane::Expected<std::unique_ptr<corvane::ComparisonSession>>;
    std::optional<Compared> Compare(const QString& olderPath);
    QString DexTitle(size_t dex) const;
    void FindUsagesOfFocus();
    // Every view shows the names the app shows now: the listings that show a
    // name which before and after give differently are written again.
    void ShowNewNames(const corvane::Project& before, const corvane::Project& after);
    corvane::GivenClassName GivenClassNames() const;
    void FillOverview();

    std::unique_ptr<Ui::Corvane> ui;
    QComboBox* methodCombo = nullptr;
    QAction* copyRows = nullptr;
    QLineEdit* searchEdit = nullptr;
    std::unique_ptr<corvane::AppSession> session;
    std::future<void> cacheTrim;  // removes what is over the cache's bound, while the window goes on
    OpenCancel cancelOpen;
    std::vector<std::future<Compared>> abandonedComparisons;  // cancelled, still running
    corvane::ClassTreeModel classes;
    corvane::ListingPane* listingPane = nullptr;
    corvane::ClassBrowser* browser = nullptr;
    corvane::ReferenceNavigator* navigator = nullptr;
    corvane::NoteActions* noteActions = nullptr;
    corvane::BytecodePane* bytecodePane = nullptr;
    corvane::ResourcePane* resourcePane = nullptr;
    corvane::ResourceBrowser* resourceFileBrowser = nullptr;
    corvane::StructureDialogs* dialogs = nullptr;
    corvane::SearchEverywherePane* searchPane = nullptr;
    corvane::ListingProgress* listings = nullptr;
    uint32_t writingBehindFrom = kClassesWrittenBehind;
    corvane::AppOverviewDialog* overviewDialog = nullptr;
    corvane::ComparisonDialog* comparisonDialog = nullptr;
    corvane::QuickOpenModel quickOpen;
    corvane::QuickOpenDialog* quickOpenDialog = nullptr;
    corvane::WindowSettings settings;
    int zoom = 0;
    FileChooser chooseFile;
    QString lastFolder;  // where the open dialog starts: the folder of the last opened file
    bool overviewAfterOpen = false;  // the opened app's overview is still to show by itself
};
