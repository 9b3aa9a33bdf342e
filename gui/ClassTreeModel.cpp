#include "gui/ClassTreeModel.h"

#include "base/ListingFormat.h"
#include "base/Mutf8.h"

#include <QtGui/QIcon>

namespace corvane {

namespace {

// Internal ids: 0 for a class row, the class row + 1 for its members.
constexpr quintptr kClassId = 0;

QString badValue(const char* what, uint32_t value)
{
    return QString::fromStdString(BadValueText(what, value));
}

} // namespace

ClassTreeModel::ClassTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , model(std::make_shared<DexModel>())
{
}

void ClassTreeModel::SetDex(const OpenedDex& dex)
{
    beginResetModel();
    model = dex.model;
    listingPaths = dex.listingPaths;
    defined = dex.defined;
    // Members by type, found once instead of by a scan per class.
    membersOfType.assign(model->types.size(), {});
    for (uint32_t i = 0; i < model->fields.size(); ++i) {
        if (model->fields[i].class_idx < membersOfType.size())
            membersOfType[model->fields[i].class_idx].fields.push_back(i);
    }
    for (uint32_t i = 0; i < model->methods.size(); ++i) {
        if (model->methods[i].class_idx < membersOfType.size())
            membersOfType[model->methods[i].class_idx].methods.push_back(i);
    }
    endResetModel();
}

const ClassTreeModel::Members* ClassTreeModel::MembersOfClass(int classRow) const
{
    if (classRow < 0 || size_t(classRow) >= model->classes.size())
        return nullptr;
    const uint32_t type = model->classes[size_t(classRow)].class_idx;
    return type < membersOfType.size() ? &membersOfType[type] : nullptr;
}

QModelIndex ClassTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return size_t(row) < model->classes.size() ? createIndex(row, 0, kClassId) : QModelIndex();
    if (parent.internalId() != kClassId)
        return {};
    return row < rowCount(parent) ? createIndex(row, 0, quintptr(parent.row()) + 1) : QModelIndex();
}

QModelIndex ClassTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kClassId)
        return {};
    return createIndex(int(child.internalId() - 1), 0, kClassId);
}

int ClassTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(model->classes.size());
    if (parent.internalId() != kClassId || parent.column() != 0)
        return 0;
    const Members* members = MembersOfClass(parent.row());
    return members ? int(members->fields.size() + members->methods.size()) : 0;
}

int ClassTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool ClassTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant ClassTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == kClassId)
        return ClassData(index.row(), role);
    return MemberData(int(index.internalId() - 1), index.row(), role);
}

QVariant ClassTreeModel::ClassData(int classRow, int role) const
{
    const uint32_t type = model->classes[size_t(classRow)].class_idx;
    const bool known = type < model->types.size();
    switch (role) {
    case Qt::DisplayRole:
        return known ? DecodeMutf8(model->types[type].name) : badValue("type index", type);
    case ListingPathRole:
        return size_t(classRow) < listingPaths.size() ? listingPaths[size_t(classRow)] : QString();
    case ClassTypeRole:
        return known ? int(type) : -1;
    default:
        return {};
    }
}

// Fields come first, then methods.
QVariant ClassTreeModel::MemberData(int classRow, int memberRow, int role) const
{
    const Members* members = MembersOfClass(classRow);
    if (!members || memberRow < 0)
        return {};
    const bool isField = size_t(memberRow) < members->fields.size();
    const uint32_t id = isField ? members->fields[size_t(memberRow)]
                                : members->methods[size_t(memberRow) - members->fields.size()];
    const uint32_t nameIndex = isField ? model->fields[id].name_idx : model->methods[id].name_idx;
    switch (role) {
    case Qt::DisplayRole:
        return nameIndex < model->strings.size() ? DecodeMutf8(model->strings[nameIndex].data)
                                                 : badValue("string index", nameIndex);
    case Qt::DecorationRole: {
        static const QIcon fieldIcon(QStringLiteral(":/resources/field.ico"));
        static const QIcon noFieldIcon(QStringLiteral(":/resources/no_field.ico"));
        static const QIcon methodIcon(QStringLiteral(":/resources/method.ico"));
        static const QIcon noMethodIcon(QStringLiteral(":/resources/no_method.ico"));
        if (isField)
            return id < defined.fields.size() && defined.fields[id] ? fieldIcon : noFieldIcon;
        return id < defined.methods.size() && defined.methods[id] ? methodIcon : noMethodIcon;
    }
    default:
        return {};
    }
}

QVariant ClassTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral(".dex");
    return {};
}

} // namespace corvane
