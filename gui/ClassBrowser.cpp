#include "gui/ClassBrowser.h"

#include "gui/CodeNames.h"

#include <QtGui/QAction>
#include <memory>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

#include <memory>

namespace corvane {

ClassBrowser::ClassBrowser(QTreeView* tree, QLineEdit* treeFilter, ClassTreeModel& classes, ListingPane& listing,
                           QAction* back, QAction* forward, QObject* parent)
    : QObject(parent)
    , tree(tree)
    , treeFilter(treeFilter)
    , classes(classes)
    , listing(listing)
    , back(back)
    , forward(forward)
{
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShowTreeItem(current); });
    connect(tree, &QAbstractItemView::activated, this, &ClassBrowser::FollowMemberItem);
    connect(&listing, &ListingPane::Leaving, this, &ClassBrowser::RememberRow);
    UpdateHistoryActions();
}

// After an open the first class is shown, however the open began and
// wherever the keyboard focus was. It is where the user starts, not a jump.
void ClassBrowser::SetApp(const AppSession& opened)
{
    app = &opened;
    shown.reset();
    currentDex = 0;
    navigation.Clear();
    UpdateHistoryActions();
    classes.SetApp(opened);
    listing.Clear();
    emit DexShown(0);
    const QModelIndex first = classes.FirstClassItem();
    if (!first.isValid())
        return;
    if (const std::optional<ClassRef> firstClass = classes.ItemAt(first).classRef())
        ShowClass(*firstClass);
    SelectInTree(first);
    tree->scrollToTop();
}

std::optional<Location> ClassBrowser::here() const
{
    if (!shown)
        return std::nullopt;
    return Location{shown->dex, shown->classIndex, listing.model().FileRow(listing.currentRow())};
}

// A class item shows its listing from the top; a member item shows its
// class's listing at the member's row, where the class defines it. A DEX
// file's or a package's folder leaves the listing on screen, and so do the
// items of the app's resources. Another class chosen in the tree is a jump
// of its own.
void ClassBrowser::ShowTreeItem(const QModelIndex& index)
{
    const TreeItem item = classes.ItemAt(index);
    if (item.kind == TreeItem::Kind::None || item.kind == TreeItem::Kind::Resource)
        return;  // a resource's item is shown by whoever shows resources
    FollowDex(item.dex);
    const std::optional<ClassRef> chosen = item.classRef();
    if (!chosen || followingJump)
        return;
    emit ListingChosen();
    const bool another = shown != chosen;
    if (another || !item.isMember()) {
        const std::optional<Location> from = here();
        if (ShowClass(*chosen) && another && from) {
            navigation.Leave(*from);
            UpdateHistoryActions();
        }
    }
    if (item.isMember() && item.target && shown == chosen) {
        if (const auto row = app->references().DefinitionRow(chosen->dex, chosen->classIndex, *item.target))
            listing.SelectCentred(listing.model().ShownRow(*row));
    }
}

// Enter or a double-click on a member that its class does not define goes to
// where the app defines it.
void ClassBrowser::FollowMemberItem(const QModelIndex& index)
{
    const TreeItem item = classes.ItemAt(index);
    if (!item.isMember() || !item.target || !item.classIndex || !app)
        return;
    if (!app->references().DefinitionRow(item.dex, *item.classIndex, *item.target))
        emit DefinitionWanted(item.dex, *item.target);
}

// A class is read from its listing file; it is written in memory when its
// bodies are shown structured, or while the listings are still being written.
bool ClassBrowser::ShowClass(ClassRef next)
{
    if (!app || next.dex >= app->dexCount())
        return false;
    if (!listingsWritten || methodBodies == MethodBodies::Structured)
        return ShowRenderedClass(next);
    const SessionDex& dex = app->dex(next.dex);
    const std::vector<std::string>& paths = dex.listings.paths;
    const QString path = next.classIndex < paths.size() ? QString::fromStdString(paths[next.classIndex]) : QString();
    if (path.isEmpty()) {
        listing.ShowListing(path, {}, {});
        return false;
    }
    listing.ShowListing(path, ClassName(dex.names, next.classIndex), FileRowsOf(next));
    shown = next;
    emit ClassShown(next);
    return true;
}

ListingModel::RowsSource ClassBrowser::FileRowsOf(ClassRef c) const
{
    const AppSession* from = app;
    return [from, c] { return from->RenderClass(c.dex, c.classIndex).rows; };
}

void ClassBrowser::SetBodies(MethodBodies bodies)
{
    if (bodies == methodBodies)
        return;
    methodBodies = bodies;
    if (!shown)
        return;
    const std::optional<int> selected = listing.selectedRow();
    const int top = listing.scrollPosition();
    const uint32_t fileRow = listing.model().FileRow(selected.value_or(top));
    ShowClass(*shown);
    const int row = listing.model().ShownRow(fileRow);
    if (selected)
        listing.SelectRow(row);
    listing.setScrollPosition(row - (selected ? *selected - top : 0));
}

// Written plain, it is byte for byte its listing file; structured, its rows
// are matched with the file's.
bool ClassBrowser::ShowRenderedClass(ClassRef next)
{
    const SessionDex& dex = app->dex(next.dex);
    RenderedClass rendered = RenderClass(dex.bytes(), dex.names, next.classIndex, methodBodies);
    if (rendered.text.empty())
        return false;
    auto rows = std::make_shared<const ClassRows>(std::move(rendered.rows));
    listing.ShowText(rendered.text, ClassName(dex.names, next.classIndex), [rows] { return *rows; },
                     methodBodies == MethodBodies::Structured ? FileRowsOf(next) : ListingModel::RowsSource());
    shown = next;
    emit ClassShown(next);
    return true;
}

void ClassBrowser::ReloadShownClass()
{
    if (!shown)
        return;
    const int row = listing.currentRow();
    const int scrolled = listing.scrollPosition();
    ShowClass(*shown);
    listing.SelectRow(row);
    listing.setScrollPosition(scrolled);
}

// The class's listing and the row; the tree follows.
void ClassBrowser::ShowLocation(const Location& at)
{
    if (!classes.ClassItem(at.dex, at.classIndex).isValid() && !classes.filter().isEmpty())
        treeFilter->clear();  // the filter hides where the jump goes
    const QModelIndex item = classes.ClassItem(at.dex, at.classIndex);
    if (!item.isValid())
        return;
    if (shown != at.classRef() && !ShowClass(at.classRef()))
        return;
    emit ListingChosen();
    SelectInTree(item);
    listing.SelectCentred(listing.model().ShownRow(at.row));
}

void ClassBrowser::FollowDex(size_t dex)
{
    if (dex == currentDex || !app || dex >= app->dexCount())
        return;
    currentDex = dex;
    emit DexShown(dex);
}

void ClassBrowser::SelectInTree(const QModelIndex& item)
{
    followingJump = true;
    tree->setCurrentIndex(item);
    tree->scrollTo(item);
    followingJump = false;
}

void ClassBrowser::FollowRearrangedTree()
{
    if (!classes.filter().isEmpty()) {
        for (const QModelIndex& folder : classes.FolderItems())
            tree->expand(folder);
    }
    if (!shown)
        return;
    if (const QModelIndex item = classes.ClassItem(shown->dex, shown->classIndex); item.isValid())
        SelectInTree(item);
}

void ClassBrowser::GoTo(const Location& to)
{
    if (const std::optional<Location> from = here())
        navigation.Leave(*from);
    ShowLocation(to);
    UpdateHistoryActions();
}

void ClassBrowser::Back()
{
    const std::optional<Location> from = here();
    if (const std::optional<Location> to = from ? navigation.Back(*from) : std::nullopt)
        ShowLocation(*to);
    UpdateHistoryActions();
}

void ClassBrowser::Forward()
{
    const std::optional<Location> from = here();
    if (const std::optional<Location> to = from ? navigation.Forward(*from) : std::nullopt)
        ShowLocation(*to);
    UpdateHistoryActions();
}

void ClassBrowser::RememberRow(int row)
{
    if (!shown)
        return;
    navigation.Leave({shown->dex, shown->classIndex, listing.model().FileRow(row)});
    UpdateHistoryActions();
}

void ClassBrowser::UpdateHistoryActions()
{
    back->setEnabled(navigation.canGoBack());
    forward->setEnabled(navigation.canGoForward());
}

} // namespace corvane
