// The class tree as an item model. A DEX file opened on its own shows one row
// per class definition, in class_defs order; an app shows one row per DEX
// file, named by its entry, with that file's classes below it. By package,
// the classes of a DEX file stand in one folder per package instead, both
// sorted by name. A filter keeps the classes whose full name holds a text.
// Each class has one child per field id and then per method id that names
// it, in table order, a method with its parameter types; member icons tell
// whether the class defines the member or the code only refers to it
// through the class. A class that an earlier DEX file of the app defines too
// is marked as shadowed: Android runs the earlier one. An app with resources
// has a last row, Resources, below its DEX files: the app's resource files
// and its resource table's entries (ResourceTree), which leaves the tree
// while the filter looks for classes.
#pragma once

#include "gui/ClassFolders.h"
#include "session/AppSession.h"

#include <QtCore/QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace corvane {

// What a row of the tree stands for, decoded from it once.
struct TreeItem {
    enum class Kind { None, Dex, Package, Class, Member, Resource };
    Kind kind = Kind::None;
    std::optional<uint32_t> resourceNode;  // a resource row's node of the app's ResourceTree
    size_t dex = 0;                      // the DEX file the row belongs to, in the app's order
    std::optional<uint32_t> classIndex;  // a class row's class, or a member row's
    std::optional<Target> target;        // what a class or member row stands for

    std::optional<ClassRef> classRef() const
    {
        return classIndex ? std::optional<ClassRef>(ClassRef{dex, *classIndex}) : std::nullopt;
    }
    bool isMember() const { return kind == Kind::Member; }
};

class ClassTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        ListingPathRole = Qt::UserRole + 1,  // a class row's listing file; empty for other rows
        ClassTypeRole,                       // a class row's type index, -1 when it names no type
        DexIndexRole,                        // the DEX file a row belongs to, in the app's order
        ClassNameRole,                       // a class row's name, without any mark
        ClassIndexRole,                      // the class_defs index of a class row or a member's class; -1 else
        // What a class or member row stands for, to find its usages: a TargetKind
        // as an int (-1 for a DEX file's row) and an id of the row's DEX file.
        TargetKindRole,
        TargetIndexRole,
    };

    explicit ClassTreeModel(QObject* parent = nullptr);

    // Shows the classes of a newly opened app, replacing what was there; the
    // app outlives what the tree shows of it, or the next SetApp.
    void SetApp(const AppSession& app);
    // Nothing, as before the first open.
    void Clear();
    // What the row stands for.
    TreeItem ItemAt(const QModelIndex& index) const;
    // The row of class classIndex of DEX file dex; none while the filter hides it.
    QModelIndex ClassItem(size_t dex, uint32_t classIndex) const;

    // By package: the folder of package, or else the first whose name starts
    // with it and a dot (a folder joined with its only subfolder goes by the
    // subfolder's name), in the first DEX file that has one; none otherwise.
    QModelIndex PackageItem(const QString& package) const;
    // The first class the tree shows, from the top; none when it shows none.
    QModelIndex FirstClassItem() const;
    // The row of node of the app's resource tree; none when the tree has no Resources row.
    QModelIndex ResourceItem(uint32_t node) const;
    // The rows of the DEX files and package folders, each after its parent:
    // what a filter opens to show the classes it keeps.
    QModelIndexList FolderItems() const;

    // Classes in folders per package, or the flat list in file order.
    void SetPackageMode(bool packages);
    // The classes' names as the app shows them now; a renamed class moves to
    // its new place. False when no class's name changed, and only member rows
    // may read otherwise.
    bool RefreshNames();
    bool packageMode() const { return byPackage; }
    // Only the classes whose full name holds text, ignoring case; all of them for an empty text.
    void SetFilter(const QString& text);
    const QString& filter() const { return needle; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum class Level : quintptr { Dex, Package, Class, Member, Resource };
    // Field and method ids of one type, in table order.
    struct Members {
        std::vector<uint32_t> fields;
        std::vector<uint32_t> methods;
    };
    struct Dex {
        const SessionDex* shown;
        std::vector<Members> membersOfType;
        std::vector<int> shadowedBy;  // per class: the earlier DEX file that defines it too, or -1
        std::vector<QString> names;   // per class: its full name
        ClassFolders arranged;        // the classes that pass the filter, in their folders
        int row = 0;                  // its row in an app's tree; -1 while the filter hides all its classes
    };
    // What an index's internal id packs: its level, its DEX file and a value:
    // a package's folder, a class's folder, a member's class or a resource node.
    static quintptr Id(Level level, size_t dex, uint32_t value = 0);
    static Level LevelOf(const QModelIndex& index);
    static size_t DexOf(const QModelIndex& index);
    static uint32_t ValueOf(const QModelIndex& index);

    void MarkShadowedClasses();
    void Arrange();
    void Rearrange(const std::function<void()>& change);
    // The row of folder in DEX file dex: the DEX file's own row for its root, none for the root of a DEX file alone.
    QModelIndex FolderItem(size_t dex, uint32_t folder) const;
    // Row row below folder: a subfolder or a class.
    QModelIndex FolderChild(size_t dex, uint32_t folder, int row) const;
    QModelIndex FirstClassIn(size_t dex, uint32_t folder) const;
    const ClassFolder* FolderAt(const QModelIndex& item) const;
    uint32_t ClassAt(const QModelIndex& classItem) const;
    const Members* MembersOfClass(size_t dex, uint32_t classIndex) const;
    QVariant DexData(size_t dex, int role) const;
    QVariant PackageData(size_t dex, uint32_t folder, int role) const;
    QVariant ClassData(size_t dex, uint32_t classIndex, int role) const;
    QVariant MemberData(size_t dex, uint32_t classIndex, int memberRow, int role) const;
    QString dexName(size_t dex) const;
    bool showsResources() const { return hasResources && needle.isEmpty(); }
    int resourcesRow() const { return int(shownDexes.size()); }

    bool isArchive = false;
    bool hasResources = false;
    const AppSession* app = nullptr;
    bool byPackage = false;
    QString needle;
    QString title;                 // the column's: what the tree shows
    std::vector<Dex> dexFiles;
    std::vector<size_t> shownDexes;  // an app's rows: its DEX files that hold a class the filter keeps
};

} // namespace corvane
