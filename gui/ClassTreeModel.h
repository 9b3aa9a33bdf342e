// The class tree as an item model. A DEX file opened on its own shows one row
// per class definition, in class_defs order; an app shows one row per DEX
// file, named by its entry, with that file's classes below it. Each class has
// one child per field id and then per method id that names it, in table
// order; member icons tell whether the class defines the member or the code
// only refers to it through the class. A class that an earlier DEX file of
// the app defines too is marked as shadowed: Android runs the earlier one.
#pragma once

#include "gui/OpenedDex.h"

#include <QtCore/QAbstractItemModel>

#include <cstdint>
#include <vector>

namespace corvane {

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

    // Shows the classes of a newly opened file, replacing what was there.
    void SetApp(const OpenedApp& app);
    // The row of class classIndex of DEX file dex.
    QModelIndex ClassItem(size_t dex, uint32_t classIndex) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum class Level : quintptr { Dex, Class, Member };
    // Field and method ids of one type, in table order.
    struct Members {
        std::vector<uint32_t> fields;
        std::vector<uint32_t> methods;
    };
    struct Dex {
        OpenedDex shown;
        std::vector<Members> membersOfType;
        std::vector<int> shadowedBy;  // per class: the earlier DEX file that defines it too, or -1
    };
    // What an index's internal id packs: its level, its DEX file and, for a
    // member, its class row.
    static quintptr Id(Level level, size_t dex, uint32_t classRow = 0);
    static Level LevelOf(const QModelIndex& index);
    static size_t DexOf(const QModelIndex& index);
    static uint32_t ClassOf(const QModelIndex& index);

    void MarkShadowedClasses();
    const Members* MembersOfClass(size_t dex, int classRow) const;
    QVariant DexData(size_t dex, int role) const;
    QVariant ClassData(size_t dex, int classRow, int role) const;
    QVariant MemberData(size_t dex, int classRow, int memberRow, int role) const;

    bool isArchive = false;
    std::vector<Dex> dexFiles;
};

} // namespace corvane
