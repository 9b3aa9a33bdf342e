// The class tree as an item model: one top-level row per class definition, in
// class_defs order, each with one child per field id and then per method id
// that names the class, in table order. Member icons tell whether the class
// defines the member or the code only refers to it through the class.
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
        ListingPathRole = Qt::UserRole + 1,  // a class row's listing file; empty for members
        ClassTypeRole,                       // a class row's type index, -1 when it names no type
    };

    explicit ClassTreeModel(QObject* parent = nullptr);

    // Shows the classes of a newly opened file, replacing what was there.
    void SetDex(const OpenedDex& dex);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Field and method ids of one type, in table order.
    struct Members {
        std::vector<uint32_t> fields;
        std::vector<uint32_t> methods;
    };
    const Members* MembersOfClass(int classRow) const;
    QVariant ClassData(int classRow, int role) const;
    QVariant MemberData(int classRow, int memberRow, int role) const;

    std::shared_ptr<const DexModel> model;
    std::vector<QString> listingPaths;
    MemberDefinitions defined;
    std::vector<Members> membersOfType;
};

} // namespace corvane
