#include "gui/ClassTreeModel.h"

#include "base/ListingFormat.h"
#include "base/Mutf8.h"
#include "gui/CodeNames.h"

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
{
}

quintptr ClassTreeModel::Id(Level level, size_t dex, uint32_t value)
{
    return (quintptr(level) << kLevelShift) | ((quintptr(dex) & kDexMask) << kDexShift) | value;
}

ClassTreeModel::Level ClassTreeModel::LevelOf(const QModelIndex& index)
{
    return Level(index.internalId() >> kLevelShift);
}

size_t ClassTreeModel::DexOf(const QModelIndex& index)
{
    return size_t((index.internalId() >> kDexShift) & kDexMask);
}

uint32_t ClassTreeModel::ValueOf(const QModelIndex& index)
{
    return uint32_t(index.internalId());
}

void ClassTreeModel::Clear()
{
    beginResetModel();
    isArchive = false;
    dexFiles.clear();
    endResetModel();
}

void ClassTreeModel::SetApp(const AppSession& app)
{
    beginResetModel();
    isArchive = app.isArchive();
    dexFiles.clear();
    for (size_t d = 0; d < app.dexCount(); ++d) {
        Dex dex;
        dex.shown = &app.dex(d);
        const DexModel& model = dex.shown->model();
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
        dex.names.reserve(model.classes.size());
        for (const ClassEntry& c : model.classes)
            dex.names.push_back(TypeName(dex.shown->names, c.class_idx));
        Arrange(dex);
        dexFiles.push_back(std::move(dex));
    }
    MarkShadowedClasses();
    endResetModel();
}

void ClassTreeModel::SetPackageMode(bool packages)
{
    if (packages != byPackage)
        Rearrange([&] { byPackage = packages; });
}

void ClassTreeModel::SetFilter(const QString& text)
{
    if (text != needle)
        Rearrange([&] { needle = text; });
}

// The tree laid out again after change, which alters how it is arranged.
void ClassTreeModel::Rearrange(const std::function<void()>& change)
{
    beginResetModel();
    change();
    for (Dex& dex : dexFiles)
        Arrange(dex);
    endResetModel();
}

// The folders of the classes that pass the filter: one in file order, or one
// per package, folders and classes sorted by name.
void ClassTreeModel::Arrange(Dex& dex) const
{
    const size_t count = dex.names.size();
    dex.packages.clear();
    dex.packageOfClass.assign(count, kHidden);
    dex.rowOfClass.assign(count, 0);
    std::vector<uint32_t> shown;
    shown.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        if (needle.isEmpty() || dex.names[k].contains(needle, Qt::CaseInsensitive))
            shown.push_back(k);
    }
    if (!byPackage) {
        dex.packages.push_back({QString(), std::move(shown)});
    } else {
        const auto packageOf = [&](uint32_t k) { return dex.names[k].left(std::max<qsizetype>(0, dex.names[k].lastIndexOf('.'))); };
        std::stable_sort(shown.begin(), shown.end(), [&](uint32_t a, uint32_t b) {
            const QString pa = packageOf(a), pb = packageOf(b);
            return pa != pb ? pa < pb : dex.names[a] < dex.names[b];
        });
        for (const uint32_t k : shown) {
            const QString package = packageOf(k);
            if (dex.packages.empty() || dex.packages.back().name != package)
                dex.packages.push_back({package, {}});
            dex.packages.back().classes.push_back(k);
        }
    }
    for (uint32_t p = 0; p < dex.packages.size(); ++p) {
        const std::vector<uint32_t>& classes = dex.packages[p].classes;
        for (uint32_t row = 0; row < classes.size(); ++row) {
            dex.packageOfClass[classes[row]] = p;
            dex.rowOfClass[classes[row]] = row;
        }
    }
}

// A class belongs to the first DEX file that defines it; later definitions are shadowed.
void ClassTreeModel::MarkShadowedClasses()
{
    std::unordered_map<std::string, int> firstDefiner;
    for (size_t d = 0; d < dexFiles.size(); ++d) {
        const DexModel& model = dexFiles[d].shown->model();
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

const ClassTreeModel::Members* ClassTreeModel::MembersOfClass(size_t dex, uint32_t classIndex) const
{
    const DexModel& model = dexFiles[dex].shown->model();
    if (classIndex >= model.classes.size())
        return nullptr;
    const uint32_t type = model.classes[classIndex].class_idx;
    return type < dexFiles[dex].membersOfType.size() ? &dexFiles[dex].membersOfType[type] : nullptr;
}

uint32_t ClassTreeModel::ClassAt(const QModelIndex& classItem) const
{
    const Dex& dex = dexFiles[DexOf(classItem)];
    const uint32_t package = ValueOf(classItem);
    if (package >= dex.packages.size() || size_t(classItem.row()) >= dex.packages[package].classes.size())
        return kHidden;
    return dex.packages[package].classes[size_t(classItem.row())];
}

// The row of a class of folder package; the folder is a row only by package.
QModelIndex ClassTreeModel::FolderIndex(size_t dex, uint32_t package, int row) const
{
    return createIndex(row, 0, Id(Level::Class, dex, package));
}

QModelIndex ClassTreeModel::ClassItem(size_t dex, uint32_t classIndex) const
{
    if (dex >= dexFiles.size() || classIndex >= dexFiles[dex].packageOfClass.size()
        || dexFiles[dex].packageOfClass[classIndex] == kHidden)
        return {};
    return FolderIndex(dex, dexFiles[dex].packageOfClass[classIndex], int(dexFiles[dex].rowOfClass[classIndex]));
}

QModelIndex ClassTreeModel::PackageItem(const QString& package) const
{
    if (!byPackage)
        return {};
    const QString inside = package + QLatin1Char('.');
    for (const bool exact : {true, false}) {
        for (size_t dex = 0; dex < dexFiles.size(); ++dex) {
            for (uint32_t p = 0; p < dexFiles[dex].packages.size(); ++p) {
                const QString& name = dexFiles[dex].packages[p].name;
                if (exact ? name == package : name.startsWith(inside))
                    return createIndex(int(p), 0, Id(Level::Package, dex, p));
            }
        }
    }
    return {};
}

QModelIndex ClassTreeModel::FirstClassItem() const
{
    for (size_t dex = 0; dex < dexFiles.size(); ++dex) {
        for (uint32_t package = 0; package < dexFiles[dex].packages.size(); ++package) {
            if (!dexFiles[dex].packages[package].classes.empty())
                return FolderIndex(dex, package, 0);
        }
    }
    return {};
}

QModelIndex ClassTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    // Below the root or a DEX file: DEX files, package folders or the classes of the one folder.
    const auto underDex = [&](size_t dex) {
        return byPackage ? createIndex(row, 0, Id(Level::Package, dex, uint32_t(row))) : FolderIndex(dex, 0, row);
    };
    if (!parent.isValid())
        return isArchive ? createIndex(row, 0, Id(Level::Dex, size_t(row))) : underDex(0);
    switch (LevelOf(parent)) {
    case Level::Dex:
        return underDex(DexOf(parent));
    case Level::Package:
        return FolderIndex(DexOf(parent), ValueOf(parent), row);
    case Level::Class:
        return createIndex(row, 0, Id(Level::Member, DexOf(parent), ClassAt(parent)));
    case Level::Member:
        return {};
    }
    return {};
}

QModelIndex ClassTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const size_t dex = DexOf(child);
    const QModelIndex dexItem = isArchive ? createIndex(int(dex), 0, Id(Level::Dex, dex)) : QModelIndex();
    switch (LevelOf(child)) {
    case Level::Dex:
        return {};
    case Level::Package:
        return dexItem;
    case Level::Class:
        return byPackage ? createIndex(int(ValueOf(child)), 0, Id(Level::Package, dex, ValueOf(child))) : dexItem;
    case Level::Member:
        return ClassItem(dex, ValueOf(child));
    }
    return {};
}

int ClassTreeModel::rowCount(const QModelIndex& parent) const
{
    if (dexFiles.empty())
        return 0;
    const auto underDex = [&](size_t dex) {
        const std::vector<Package>& packages = dexFiles[dex].packages;
        if (byPackage)
            return int(packages.size());
        return packages.empty() ? 0 : int(packages.front().classes.size());
    };
    if (!parent.isValid())
        return isArchive ? int(dexFiles.size()) : underDex(0);
    if (parent.column() != 0)
        return 0;
    switch (LevelOf(parent)) {
    case Level::Dex:
        return underDex(DexOf(parent));
    case Level::Package: {
        const std::vector<Package>& packages = dexFiles[DexOf(parent)].packages;
        return ValueOf(parent) < packages.size() ? int(packages[ValueOf(parent)].classes.size()) : 0;
    }
    case Level::Class: {
        const Members* members = MembersOfClass(DexOf(parent), ClassAt(parent));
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
    case Level::Package:
        return PackageData(dex, ValueOf(index), role);
    case Level::Class:
        return ClassData(dex, ClassAt(index), role);
    case Level::Member:
        return MemberData(dex, ValueOf(index), index.row(), role);
    }
    return {};
}

QVariant ClassTreeModel::DexData(size_t dex, int role) const
{
    const SessionDex& shown = *dexFiles[dex].shown;
    if (role == ClassIndexRole || role == TargetKindRole)
        return -1;
    const QString name = QString::fromStdString(shown.name());
    if (role == Qt::DisplayRole)
        return shown.file->loadedAtInstall ? name : tr("%1 (not loaded by Android at install)").arg(name);
    if (role == Qt::ToolTipRole && !shown.file->loadedAtInstall)
        return tr("Android loads classes.dex, classes2.dex ... at the root of the app; this DEX file is not one of them");
    return {};
}

QVariant ClassTreeModel::PackageData(size_t dex, uint32_t package, int role) const
{
    if (role == ClassIndexRole || role == TargetKindRole)
        return -1;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const QString& name = dexFiles[dex].packages[package].name;
    return name.isEmpty() ? tr("(default package)") : name;
}

QVariant ClassTreeModel::ClassData(size_t dex, uint32_t classIndex, int role) const
{
    const Dex& shown = dexFiles[dex];
    if (classIndex >= shown.names.size())
        return {};
    const DexModel& model = shown.shown->model();
    const uint32_t type = model.classes[classIndex].class_idx;
    const bool known = type < model.types.size();
    const int shadowedBy = shown.shadowedBy[classIndex];
    const QString& name = shown.names[classIndex];
    switch (role) {
    case Qt::DisplayRole: {
        // Inside its package's folder a class goes by its simple name.
        const QString shownName = byPackage ? name.mid(name.lastIndexOf('.') + 1) : name;
        if (shadowedBy >= 0)
            return tr("%1 (shadowed by %2)").arg(shownName, dexName(size_t(shadowedBy)));
        return shownName;
    }
    case ClassNameRole:
        return name;
    case Qt::ToolTipRole:
        if (shadowedBy >= 0)
            return tr("%1\n%2 defines this class too; Android runs that one").arg(name, dexName(size_t(shadowedBy)));
        return name;
    case Qt::ForegroundRole:
        return shadowedBy >= 0 ? QVariant(QBrush(Qt::gray)) : QVariant();
    case ListingPathRole: {
        const std::vector<std::string>& paths = shown.shown->listings.paths;
        return classIndex < paths.size() ? QString::fromStdString(paths[classIndex]) : QString();
    }
    case ClassTypeRole:
        return known ? int(type) : -1;
    case ClassIndexRole:
        return int(classIndex);
    case TargetKindRole:
        return known ? int(TargetKind::Type) : -1;
    case TargetIndexRole:
        return known ? uint(type) : 0u;
    default:
        return {};
    }
}

// Fields come first, then methods: fields by name, methods by name and
// parameter types, so that overloads can be told apart; the tooltip adds the
// field's type or the method's return type.
QVariant ClassTreeModel::MemberData(size_t dex, uint32_t classIndex, int memberRow, int role) const
{
    const Members* members = MembersOfClass(dex, classIndex);
    if (!members || memberRow < 0)
        return {};
    const Names& names = dexFiles[dex].shown->names;
    const DexModel& model = names.model();
    const MemberDefinitions& defined = dexFiles[dex].shown->listings.defined;
    const bool isField = size_t(memberRow) < members->fields.size();
    const uint32_t id = isField ? members->fields[size_t(memberRow)]
                                : members->methods[size_t(memberRow) - members->fields.size()];
    switch (role) {
    case ClassIndexRole:
        return int(classIndex);
    case TargetKindRole:
        return int(isField ? TargetKind::Field : TargetKind::Method);
    case TargetIndexRole:
        return uint(id);
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const std::string* name = isField ? names.FieldName(id) : names.MethodName(id);
        const uint32_t nameIndex = isField ? model.fields[id].name_idx : model.methods[id].name_idx;
        QString text = name ? ShownText(*name) : badValue("string index", nameIndex);
        const uint32_t proto = isField ? NO_INDEX : model.methods[id].proto_idx;
        const bool knownProto = proto < model.protos.size();
        const uint32_t type = isField ? model.fields[id].type_idx : knownProto ? model.protos[proto].return_type_idx
                                                                             : NO_INDEX;
        if (knownProto) {
            const std::string* parameters = names.ParameterTypes(proto);
            text += '(' + (parameters ? DecodeMutf8(*parameters) : QString()) + ')';
        }
        if (role == Qt::DisplayRole || type >= model.types.size())
            return text;
        return TypeName(names, type) + ' ' + text;
    }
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

QString ClassTreeModel::dexName(size_t dex) const
{
    return QString::fromStdString(dexFiles[dex].shown->name());
}

TreeItem ClassTreeModel::ItemAt(const QModelIndex& index) const
{
    TreeItem item;
    if (!index.isValid() || index.model() != this || dexFiles.empty())
        return item;
    item.dex = DexOf(index);
    const DexModel& model = dexFiles[item.dex].shown->model();
    switch (LevelOf(index)) {
    case Level::Dex:
        item.kind = TreeItem::Kind::Dex;
        break;
    case Level::Package:
        item.kind = TreeItem::Kind::Package;
        break;
    case Level::Class:
        item.kind = TreeItem::Kind::Class;
        if (const uint32_t c = ClassAt(index); c < model.classes.size()) {
            item.classIndex = c;
            if (model.classes[c].class_idx < model.types.size())
                item.target = Target{TargetKind::Type, model.classes[c].class_idx};
        }
        break;
    case Level::Member: {
        item.kind = TreeItem::Kind::Member;
        item.classIndex = ValueOf(index);
        const Members* members = MembersOfClass(item.dex, ValueOf(index));
        const size_t row = size_t(index.row());
        if (members && row < members->fields.size())
            item.target = Target{TargetKind::Field, members->fields[row]};
        else if (members && row < members->fields.size() + members->methods.size())
            item.target = Target{TargetKind::Method, members->methods[row - members->fields.size()]};
        break;
    }
    }
    return item;
}

QVariant ClassTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral(".dex");
    return {};
}

} // namespace corvane
