// Browsing the classes of the open app: the class tree beside the listing
// pane, which class is on screen and how, and the history of jumps. Choosing a tree
// item shows its class (a member item, its class at the member's row); a
// jump shows its class and row directly, and the tree follows it without
// counting as a jump of its own. Every jump remembers where it left, for
// Back and Forward. A class is shown as its listing file writes it, or with
// its method bodies structured, written in memory; the places that jumps
// and the history name are rows of the listing file either way, matched
// with the rows on screen by the listing model.
#pragma once

#include "gui/ClassTreeModel.h"
#include "gui/ListingPane.h"
#include "gui/NavigationHistory.h"
#include "session/AppSession.h"

#include <QtCore/QObject>

#include <optional>

class QAction;
class QLineEdit;
class QTreeView;

namespace corvane {

class ClassBrowser : public QObject {
    Q_OBJECT

public:
    // back and forward are enabled while there is somewhere to go.
    ClassBrowser(QTreeView* tree, QLineEdit* treeFilter, ClassTreeModel& classes, ListingPane& listing,
                 QAction* back, QAction* forward, QObject* parent = nullptr);

    // Another app is open, which outlives it here until the next: the tree
    // shows it, the history starts anew, its first class is on screen.
    void SetApp(const AppSession& app);
    // Whether every class's listing file is written; until then classes are
    // shown as rendered in memory, byte for byte what their files will hold.
    void SetListingsWritten(bool written) { listingsWritten = written; }

    // The class on screen; nothing before one is shown.
    std::optional<ClassRef> shownClass() const { return shown; }
    // The DEX file of the tree's current item, which the dialogs show.
    size_t shownDex() const { return currentDex; }
    // The listing row on screen: its class and selected row, as a row of the
    // class's listing file whichever way the class is shown.
    std::optional<Location> here() const;
    const NavigationHistory& history() const { return navigation; }

    // How the method bodies of the class on screen are written: as in its
    // listing file, or structured. Changed, the class is shown anew at the
    // row that shows what the selected row showed, as far down the view.
    MethodBodies bodies() const { return methodBodies; }
    void SetBodies(MethodBodies bodies);

    // A jump to a row of a class's listing file: the row that shows it.
    void GoTo(const Location& to);
    void Back();
    void Forward();
    // The tree was arranged anew (by package, filtered): while it filters,
    // the folders that hold a class it keeps are open; the class on screen is
    // its current item again.
    void FollowRearrangedTree();
    // The listing on screen read again from its file, written anew, at the
    // row and the place it was scrolled to.
    void ReloadShownClass();

signals:
    // A class's listing is on screen.
    void ClassShown(corvane::ClassRef shown);
    // Another DEX file's item became current.
    void DexShown(size_t dex);
    // The listing is what the user looks at now: a class or member item was
    // chosen, or a jump went to a row.
    void ListingChosen();
    // A member item whose class does not define it asks for its definition.
    void DefinitionWanted(size_t dex, corvane::Target target);

private:
    void ShowTreeItem(const QModelIndex& index);
    void FollowMemberItem(const QModelIndex& index);
    // Shows the class's listing; false when it has none to show.
    bool ShowClass(ClassRef shownNext);
    bool ShowRenderedClass(ClassRef shownNext);
    // The rows of the class's listing file, when they are asked for.
    ListingModel::RowsSource FileRowsOf(ClassRef c) const;
    void ShowLocation(const Location& at);
    void FollowDex(size_t dex);
    // Makes the class's item current and brings it into view, as the
    // consequence of a jump rather than a jump of its own.
    void SelectInTree(const QModelIndex& item);
    void RememberRow(int row);
    void UpdateHistoryActions();

    QTreeView* tree;
    QLineEdit* treeFilter;
    bool listingsWritten = true;
    ClassTreeModel& classes;
    ListingPane& listing;
    QAction* back;
    QAction* forward;
    const AppSession* app = nullptr;
    std::optional<ClassRef> shown;
    size_t currentDex = 0;
    bool followingJump = false;  // the tree's current item changes because of a jump
    NavigationHistory navigation;
    MethodBodies methodBodies = MethodBodies::Plain;
};

} // namespace corvane
