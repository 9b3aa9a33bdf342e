/*
 * Keeps the tree, the resource pane and the page on view in step. A selection in the tree opens
 * the file it stands for, while GoTo and ShowEntry work the other way and select the tree item of
 * a known file or resource id. Both directions meet in the tree's current item, so followingJump
 * mutes the first while the second moves it.
 */
#include "gui/ResourceBrowser.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeView>

namespace corvane {

ResourceBrowser::ResourceBrowser(QTreeView* tree, QLineEdit* treeFilter, ClassTreeModel& classes,
                                 ResourcePane& pane, QStackedWidget* mainViews, QWidget* listingPage,
                                 QWidget* resourcePage, QObject* parent)
    : QObject(parent)
    , tree(tree)
    , treeFilter(treeFilter)
    , classes(classes)
    , pane(pane)
    , mainViews(mainViews)
    , listingPage(listingPage)
    , resourcePage(resourcePage)
{
    // The tree must have its model by now: setting one later gives it a new selection model, which
    // this connection would not follow.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { FollowTreeItem(current); });
}

void ResourceBrowser::SetApp(const AppSession& opened)
{
    app = &opened;
    pane.Clear();
    ShowListing();
}

void ResourceBrowser::ShowListing()
{
    mainViews->setCurrentWidget(listingPage);
}

bool ResourceBrowser::showsFile() const
{
    return mainViews->currentWidget() == resourcePage;
}

void ResourceBrowser::FollowTreeItem(const QModelIndex& index)
{
    const TreeItem item = classes.ItemAt(index);
    if (followingJump || !app || !item.resourceNode)
        return;
    if (const std::optional<std::string> path = FileOf(*item.resourceNode))
        ShowFile(*path);
}

// Only a file, or a plain string value that is the path of a file in the tree, leads to one. The
// caller must have checked app.
std::optional<std::string> ResourceBrowser::FileOf(uint32_t n) const
{
    const ResourceTree& resources = app->resourceTree();
    const ResourceNode& node = resources.node(n);
    if (node.kind == ResourceNode::Kind::File)
        return resources.path(node);
    if (node.kind != ResourceNode::Kind::Value)
        return std::nullopt;
    // A value node's parent is its entry: the parent's item indexes the table's entries, and the
    // node's own item the values of that entry.
    const ResourceEntry& entry = app->resources().entries()[resources.node(node.parent).item];
    const ResourceValue& value = entry.values[node.item].value;
    if (entry.values[node.item].isBag || value.type != ResourceValue::String || !resources.FileNode(value.text))
        return std::nullopt;
    return value.text;
}

void ResourceBrowser::ShowFile(const std::string& path)
{
    // A file already in the pane is not loaded again.
    if (pane.shownPath() != path)
        pane.Show(*app, path);
    mainViews->setCurrentWidget(resourcePage);
}

void ResourceBrowser::GoTo(const XmlUse& use)
{
    if (!app)
        return;
    // The file goes in first, as the line is selected in whatever the pane then holds.
    ShowFile(use.path);
    pane.SelectLine(int(use.line));
    if (const std::optional<uint32_t> node = app->resourceTree().FileNode(use.path))
        SelectInTree(*node);
}

void ResourceBrowser::ShowEntry(uint32_t id)
{
    if (!app)
        return;
    if (const std::optional<uint32_t> node = app->resourceTree().EntryNode(id))
        SelectInTree(*node);
}

void ResourceBrowser::SelectInTree(uint32_t node)
{
    if (!classes.ResourceItem(node).isValid())
        treeFilter->clear();  // the filter hides the resources
    // Looked up again, since clearing the filter changes what the tree holds.
    const QModelIndex item = classes.ResourceItem(node);
    // setCurrentIndex emits currentChanged before it returns, and without the flag FollowTreeItem
    // would act on a selection the user did not make.
    followingJump = true;
    tree->setCurrentIndex(item);
    tree->scrollTo(item);
    followingJump = false;
}

std::optional<uint32_t> ResourceBrowser::ResourceIdAt(const QModelIndex& index) const
{
    const TreeItem item = classes.ItemAt(index);
    if (!app || !item.resourceNode)
        return std::nullopt;
    const ResourceTree& resources = app->resourceTree();
    // A copy, so that a value can give way to its entry: each value of an entry yields the same
    // id. Files and other nodes yield none.
    ResourceNode node = resources.node(*item.resourceNode);
    if (node.kind == ResourceNode::Kind::Value)
        node = resources.node(node.parent);
    if (node.kind != ResourceNode::Kind::Entry)
        return std::nullopt;
    return app->resources().entries()[node.item].id;
}

} // namespace corvane
