// Browsing an app's resources: a file chosen in the tree's Resources item
// (or a value that names one, as a drawable's value per density does) is
// shown in the listing's place, until the listing is wanted again. A line
// of an XML file is reached from a usage, and an entry from a row that loads
// its id, the tree following as it does for code.
#pragma once

#include "apk/XmlReferences.h"
#include "gui/ClassTreeModel.h"
#include "gui/ResourcePane.h"

#include <QtCore/QObject>

#include <cstdint>
#include <optional>

class QLineEdit;
class QStackedWidget;
class QTreeView;

namespace corvane {

class ResourceBrowser : public QObject {
    Q_OBJECT

public:
    // mainViews holds the listing's page and the resource pane's page.
    // The tree's filter is cleared when it hides where a jump goes.
    ResourceBrowser(QTreeView* tree, QLineEdit* treeFilter, ClassTreeModel& classes, ResourcePane& pane,
                    QStackedWidget* mainViews, QWidget* listingPage, QWidget* resourcePage, QObject* parent = nullptr);

    // Another app is open: the listing is in front, no file shown.
    void SetApp(const AppSession& app);
    // The listing in front again.
    void ShowListing();
    // The line of a compiled XML file, in front and selected; its tree item current.
    void GoTo(const XmlUse& use);
    // The table's entry of id, current in the tree.
    void ShowEntry(uint32_t id);
    bool showsFile() const;

    // The resource id that a tree item stands for: an entry's, or the entry of a value's.
    std::optional<uint32_t> ResourceIdAt(const QModelIndex& item) const;

private:
    void FollowTreeItem(const QModelIndex& index);
    // The file a resource item shows: a file's own; a value's that is a path to one.
    std::optional<std::string> FileOf(uint32_t node) const;
    void ShowFile(const std::string& path);
    // Makes node's item current and brings it into view, as the consequence of a jump.
    void SelectInTree(uint32_t node);

    QTreeView* tree;
    QLineEdit* treeFilter;
    ClassTreeModel& classes;
    ResourcePane& pane;
    QStackedWidget* mainViews;
    QWidget* listingPage;
    QWidget* resourcePage;
    const AppSession* app = nullptr;
    bool followingJump = false;  // the tree's current item changes because of a jump
};

} // namespace corvane
