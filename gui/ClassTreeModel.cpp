#include "gui/ClassTreeModel.h"

#include "base/ListingFormat.h"
#include "base/Mutf8.h"

#include <QtGui/QBrush>
#include <QtGui/QIcon>

#include <unordered_map>

static_assert(sizeof(quintptr) == 8, "tree ids pack a level, a DEX file and a class row into 64 bits");

namespace corvane {

namespace {

constexpr int kLevelShift = 62;
constexpr int kDexShift = 32;
constexpr quintptr kDexMask = (quintptr(1) << (kLevelShift - kDexShift)) - 1;

QString badValue(const char* what, uint32_t value)
{
    return QString::fromStdString(BadValueText(what, value));
}

} // namespace

ClassTreeModel::ClassTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , dexFiles(1)
{
}

quintptr ClassTreeModel::Id(Level level, size_t dex, uint32_t classRow)
{
    return (quintptr(level) << kLevelShift) | ((quintptr(dex) & kDexMask) << kDexShift) | classRow;
}

ClassTreeModel::Level ClassTreeModel::LevelOf(const QModelIndex& index)
{
    return Level(index.internalId() >> kLevelShift);
}

size_t ClassTreeModel::DexOf(const QModelIndex& index)
{
    return size_t((index.internalId() >> kDexShift) & kDexMask);
}

uint32_t ClassTreeModel::ClassOf(const QModelIndex& index)
{
    return uint32_t(index.internalId());
}

void ClassTreeModel::SetApp(const OpenedApp& app)
{
    beginResetModel();
    isArchive = app.isArchive;
    dexFiles.clear();
    for (const OpenedDex& shown : app.dexFiles) {
        Dex dex;
        dex.shown = shown;
        const DexModel& model = *shown.model;
        // Members by type, found once instead of by a scan per class.
        dex.membersOfType.assign(model.types.size(), {});
        for (uint32_t i = 0; i < model.fields.size(); ++i) {
            if (model.fields[i].class_idx < dex.membersOfType.size())
                dex.membersOfType[model.fields[i].class_idx].fields.push_back(i);
        }
        for (uint32_t i = 0; i < model.methods.size(); ++i) {
            if (model.methods[i].class_idx < dex.membersOfType.size())
                dex.membersOfType[model.methods[i].class_idx].methods.push_back(i);
        }
        dex.shadowedBy.assign(model.classes.size(), -1);
        dexFiles.push_back(std::move(dex));
    }
    MarkShadowedClasses();
    endResetModel();
}

// A class belongs to the first DEX file that defines it; later definitions are shadowed.
void ClassTreeModel::MarkShadowedClasses()
{
    std::unordered_map<std::string, int> firstDefiner;
    for (size_t d = 0; d < dexFiles.size(); ++d) {
        const DexModel& model = *dexFiles[d].shown.model;
        for (size_t k = 0; k < model.classes.size(); ++k) {
            const uint32_t type = model.classes[k].class_idx;
            if (type >= model.types.size())
                continue;
            const std::string& descriptor = model.strings[model.types[type].descriptor_idx].data;
            const auto [it, first] = firstDefiner.emplace(descriptor, int(d));
            if (!first && it->second != int(d))
                dexFiles[d].shadowedBy[k] = it->second;
        }
    }
}

const ClassTreeModel::Members* ClassTreeModel::MembersOfClass(size_t dex, int classRow) const
{
    const DexModel& model = *dexFiles[dex].shown.model;
    if (classRow < 0 || size_t(classRow) >= model.classes.size())
        return nullptr;
    const uint32_t type = model.classes[size_t(classRow)].class_idx;
    return type < dexFiles[dex].membersOfType.size() ? &dexFiles[dex].membersOfType[type] : nullptr;
}

QModelIndex ClassTreeModel::ClassItem(size_t dex, uint32_t classIndex) const
{
    if (dex >= dexFiles.size() || classIndex >= dexFiles[dex].shown.model->classes.size())
        return {};
    return isArchive ? index(int(classIndex), 0, index(int(dex), 0)) : index(int(classIndex), 0);
}

QModelIndex ClassTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return isArchive ? createIndex(row, 0, Id(Level::Dex, size_t(row))) : createIndex(row, 0, Id(Level::Class, 0));
    if (LevelOf(parent) == Level::Dex)
        return createIndex(row, 0, Id(Level::Class, size_t(parent.row())));
    return createIndex(row, 0, Id(Level::Member, DexOf(parent), uint32_t(parent.row())));
}

QModelIndex ClassTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    switch (LevelOf(child)) {
    case Level::Dex:
        return {};
    case Level::Class:
        return isArchive ? createIndex(int(DexOf(child)), 0, Id(Level::Dex, DexOf(child))) : QModelIndex();
    case Level::Member:
        return createIndex(int(ClassOf(child)), 0, Id(Level::Class, DexOf(child)));
    }
    return {};
}

int ClassTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return isArchive ? int(dexFiles.size()) : int(dexFiles.front().shown.model->classes.size());
    if (parent.column() != 0)
        return 0;
    switch (LevelOf(parent)) {
    case Level::Dex:
        return int(dexFiles[DexOf(parent)].shown.model->classes.size());
    case Level::Class: {
        const Members* members = MembersOfClass(DexOf(parent), parent.row());
        return members ? int(members->fields.size() + members->methods.size()) : 0;
    }
    case Level::Member:
        return 0;
    }
    return 0;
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
    const size_t dex = DexOf(index);
    if (role == DexIndexRole)
        return int(dex);
    switch (LevelOf(index)) {
    case Level::Dex:
        return DexData(dex, role);
    case Level::Class:
        return ClassData(dex, index.row(), role);
    case Level::Member:
        return MemberData(dex, int(ClassOf(index)), index.row(), role);
    }
    return {};
}

QVariant ClassTreeModel::DexData(size_t dex, int role) const
{
    const OpenedDex& shown = dexFiles[dex].shown;
    if (role == ClassIndexRole || role == TargetKindRole)
        return -1;
    if (role == Qt::DisplayRole)
        return shown.loadedAtInstall ? shown.name : tr("%1 (not loaded by Android at install)").arg(shown.name);
    if (role == Qt::ToolTipRole && !shown.loadedAtInstall)
        return tr("Android loads classes.dex, classes2.dex ... at the root of the app; this DEX file is not one of them");
    return {};
}

QVariant ClassTreeModel::ClassData(size_t dex, int classRow, int role) const
{
    const DexModel& model = *dexFiles[dex].shown.model;
    const uint32_t type = model.classes[size_t(classRow)].class_idx;
    const bool known = type < model.types.size();
    const int shadowedBy = dexFiles[dex].shadowedBy[size_t(classRow)];
    switch (role) {
    case Qt::DisplayRole:
        if (shadowedBy >= 0)
            return tr("%1 (shadowed by %2)").arg(ClassData(dex, classRow, ClassNameRole).toString(),
                                                 dexFiles[size_t(shadowedBy)].shown.name);
        [[fallthrough]];
    case ClassNameRole:
        return known ? DecodeMutf8(model.types[type].name) : badValue("type index", type);
    case Qt::ToolTipRole:
        if (shadowedBy >= 0)
            return tr("%1 defines this class too; Android runs that one").arg(dexFiles[size_t(shadowedBy)].shown.name);
        return {};
    case Qt::ForegroundRole:
        return shadowedBy >= 0 ? QVariant(QBrush(Qt::gray)) : QVariant();
    case ListingPathRole: {
        const std::vector<QString>& paths = dexFiles[dex].shown.listingPaths;
        return size_t(classRow) < paths.size() ? paths[size_t(classRow)] : QString();
    }
    case ClassTypeRole:
        return known ? int(type) : -1;
    case ClassIndexRole:
        return classRow;
    case TargetKindRole:
        return known ? int(TargetKind::Type) : -1;
    case TargetIndexRole:
        return known ? uint(type) : 0u;
    default:
        return {};
    }
}

// Fields come first, then methods.
QVariant ClassTreeModel::MemberData(size_t dex, int classRow, int memberRow, int role) const
{
    const Members* members = MembersOfClass(dex, classRow);
    if (!members || memberRow < 0)
        return {};
    const DexModel& model = *dexFiles[dex].shown.model;
    const MemberDefinitions& defined = dexFiles[dex].shown.defined;
    const bool isField = size_t(memberRow) < members->fields.size();
    const uint32_t id = isField ? members->fields[size_t(memberRow)]
                                : members->methods[size_t(memberRow) - members->fields.size()];
    const uint32_t nameIndex = isField ? model.fields[id].name_idx : model.methods[id].name_idx;
    switch (role) {
    case ClassIndexRole:
        return classRow;
    case TargetKindRole:
        return int(isField ? TargetKind::Field : TargetKind::Method);
    case TargetIndexRole:
        return uint(id);
    case Qt::DisplayRole:
        return nameIndex < model.strings.size() ? DecodeMutf8(model.strings[nameIndex].data)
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
