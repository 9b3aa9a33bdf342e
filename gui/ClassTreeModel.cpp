/*
 * Presents the classes of an opened app, or of a single DEX file, as a Qt item model with DEX,
 * package, class, member and resource rows. An index carries a packed id, from which parent(),
 * data() and ItemAt() find their way back to the session's tables. SetApp caches names and member
 * lists per DEX file, Arrange sorts the classes that pass the filter into folders, and the row
 * lookups read that arrangement. A change of filter, grouping or names goes through a model reset,
 * since old indexes would point into a replaced layout.
 */
#include "gui/ClassTreeModel.h"

#include "base/ListingFormat.h"
#include "base/Mutf8.h"
#include "apk/AppResources.h"
#include "gui/CodeNames.h"
#include "gui/ResourceItems.h"

#include <QtCore/QFileInfo>
#include <QtGui/QBrush>
#include <QtGui/QIcon>

#include <unordered_map>

static_assert(sizeof(quintptr) == 8, "tree ids pack a level, a DEX file and a class row into 64 bits");

namespace corvane {

namespace {

// From the top, an id has 3 bits of level, 29 bits of DEX index and 32 bits of value. Three bits
// hold 0 to 7, and Level runs up to 4.
constexpr int kLevelShift = 61;
constexpr int kDexShift = 32;
constexpr quintptr kDexMask = (quintptr(1) << (kLevelShift - kDexShift)) - 1;

QString badValue(const char* what, uint32_t value)
{
    return QString::fromStdString(BadValueText(what, value));
}

} // namespace

ClassTreeModel::ClassTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , title(tr("Classes"))
{
}

// Id(Level::Class, 1, 5) is (2 << 61) | (1 << 32) | 5, or 0x4000000100000005. The mask keeps a DEX
// index from spilling into the level bits. LevelOf, DexOf and ValueOf undo this packing and must
// change together with it.
quintptr ClassTreeModel::Id(Level level, size_t dex, uint32_t value)
{
    return (quintptr(level) << kLevelShift) | ((quintptr(dex) & kDexMask) << kDexShift) | value;
}

// The index must be valid: an invalid one has id 0, which would read as Level::Dex.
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

// The filter and the package mode are left alone here and in SetApp, so the next app opens
// arranged as the last one was.
void ClassTreeModel::Clear()
{
    beginResetModel();
    isArchive = false;
    hasResources = false;
    app = nullptr;
    title = tr("Classes");
    dexFiles.clear();
    shownDexes.clear();
    endResetModel();
}

void ClassTreeModel::SetApp(const AppSession& opened)
{
    // Views must not ask for rows while dexFiles is half filled, so everything up to
    // endResetModel() belongs to one reset.
    beginResetModel();
    app = &opened;
    isArchive = opened.isArchive();
    // Whether there are resources is known without making their tree, which waits until it is opened.
    hasResources = isArchive && (!opened.resources().entries().empty() || !ResourceFiles(opened.file()).empty());
    // An app is named by its file; a DEX file alone by what it is.
    title = isArchive ? QFileInfo(QString::fromStdString(opened.path())).fileName() : QStringLiteral(".dex");
    dexFiles.clear();
    for (size_t d = 0; d < opened.dexCount(); ++d) {
        Dex dex;
        dex.shown = &opened.dex(d);
        const DexModel& model = dex.shown->model();
        // Members by type, found once instead of by a scan per class.
        dex.membersOfType.assign(model.types.size(), {});
        // Ids are added in ascending order, which gives the member rows their table order. A field
        // whose class_idx lies outside the type table is left out, as there is no type to list it
        // under.
        for (uint32_t i = 0; i < model.fields.size(); ++i) {
            if (model.fields[i].class_idx < dex.membersOfType.size())
                dex.membersOfType[model.fields[i].class_idx].fields.push_back(i);
        }
        for (uint32_t i = 0; i < model.methods.size(); ++i) {
            if (model.methods[i].class_idx < dex.membersOfType.size())
                dex.membersOfType[model.methods[i].class_idx].methods.push_back(i);
        }
        dex.shadowedBy.assign(model.classes.size(), -1);
        // names runs parallel to model.classes: one class index serves both.
        dex.names.reserve(model.classes.size());
        for (const ClassEntry& c : model.classes)
            dex.names.push_back(TypeName(dex.shown->names, c.class_idx));
        dexFiles.push_back(std::move(dex));
    }
    // Arrange filters by the cached names, and MarkShadowedClasses compares the DEX files with
    // each other, so both wait until the loop has filled dexFiles.
    Arrange();
    MarkShadowedClasses();
    endResetModel();
}

// Replaces the cached names that differ from the current ones. A new name may sort elsewhere or
// pass the filter differently, so repainting its row would not do; but a reset makes views drop
// their expanded rows and selection, so it happens only if some name changed.
bool ClassTreeModel::RefreshNames()
{
    bool renamed = false;
    for (Dex& dex : dexFiles) {
        const DexModel& model = dex.shown->model();
        for (size_t c = 0; c < dex.names.size() && c < model.classes.size(); ++c) {
            QString now = TypeName(dex.shown->names, model.classes[c].class_idx);
            if (now != dex.names[c]) {
                dex.names[c] = std::move(now);
                renamed = true;
            }
        }
    }
    if (renamed)
        Rearrange([] {});
    return renamed;
}

void ClassTreeModel::SetPackageMode(bool packages)
{
    // Setting the same mode again costs no reset. Rearrange calls the lambda before it returns, so
    // capturing by reference is enough.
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
    // change() runs inside the reset, so that no view sees a new filter or mode with the old
    // folders. The filter also decides, through showsResources(), whether the Resources row
    // counts.
    beginResetModel();
    change();
    Arrange();
    endResetModel();
}

// The classes that pass the filter in their folders; an app's DEX files
// without one leave the tree while it filters.
void ClassTreeModel::Arrange()
{
    // shownDexes maps a top row to a DEX index, and Dex::row maps back, so the two are rebuilt
    // together. If a filter matches classes in DEX files 0 and 2 of three, shownDexes is {0, 2}
    // and the rows are 0, -1 and 1.
    shownDexes.clear();
    const FolderLayout layout = byPackage ? FolderLayout::ByPackage : FolderLayout::FileOrder;
    for (size_t d = 0; d < dexFiles.size(); ++d) {
        Dex& dex = dexFiles[d];
        std::vector<uint32_t> shown;
        shown.reserve(dex.names.size());
        for (uint32_t k = 0; k < dex.names.size(); ++k) {
            // The full name is searched even in package mode, where rows show simple names, so
            // typing a package name finds its classes too.
            if (needle.isEmpty() || dex.names[k].contains(needle, Qt::CaseInsensitive))
                shown.push_back(k);
        }
        dex.arranged = ArrangeClasses(dex.names, shown, layout);
        dex.row = -1;
        // Without a filter, a DEX file keeps its row even if it defines no classes.
        if (needle.isEmpty() || !shown.empty()) {
            dex.row = int(shownDexes.size());
            shownDexes.push_back(d);
        }
    }
}

// A class belongs to the first DEX file that defines it; later definitions are shadowed.
void ClassTreeModel::MarkShadowedClasses()
{
    // Keyed by descriptor, because a type index means something only within its own DEX file.
    std::unordered_map<std::string, int> firstDefiner;
    for (size_t d = 0; d < dexFiles.size(); ++d) {
        const DexModel& model = dexFiles[d].shown->model();
        for (size_t k = 0; k < model.classes.size(); ++k) {
            const uint32_t type = model.classes[k].class_idx;
            if (type >= model.types.size())
                continue;
            const std::string& descriptor = model.strings[model.types[type].descriptor_idx].data;
            // emplace leaves an existing entry alone, so the map keeps the first DEX index. For a
            // class in DEX files 0, 2 and 3, the definitions in 2 and 3 both get 0. A second
            // definition within one DEX file finds that file's own index and is not marked.
            const auto [it, first] = firstDefiner.emplace(descriptor, int(d));
            if (!first && it->second != int(d))
                dexFiles[d].shadowedBy[k] = it->second;
        }
    }
}

// Members are kept by type, so the class first leads to its type index, and two definitions of one
// type share a list. Callers pass on the kNoFolder that ClassAt returns for no class and count on
// the range check here to turn it into null. The pointer holds until dexFiles is refilled.
const ClassTreeModel::Members* ClassTreeModel::MembersOfClass(size_t dex, uint32_t classIndex) const
{
    const DexModel& model = dexFiles[dex].shown->model();
    if (classIndex >= model.classes.size())
        return nullptr;
    const uint32_t type = model.classes[classIndex].class_idx;
    return type < dexFiles[dex].membersOfType.size() ? &dexFiles[dex].membersOfType[type] : nullptr;
}

// Serves package and class rows alike, since both carry a folder index as their value: a package
// row its own, a class row the one it stands in.
const ClassFolder* ClassTreeModel::FolderAt(const QModelIndex& item) const
{
    const std::vector<ClassFolder>& folders = dexFiles[DexOf(item)].arranged.folders;
    return ValueOf(item) < folders.size() ? &folders[ValueOf(item)] : nullptr;
}

// A class row's value is its folder; the classes stand below the subfolders.
uint32_t ClassTreeModel::ClassAt(const QModelIndex& classItem) const
{
    // With firstClassRow() at 2, row 3 is classes[1]. kNoFolder doubles as the answer for no
    // class.
    const ClassFolder* folder = FolderAt(classItem);
    const int row = classItem.row() - (folder ? folder->firstClassRow() : 0);
    if (!folder || row < 0 || size_t(row) >= folder->classes.size())
        return kNoFolder;
    return folder->classes[size_t(row)];
}

// parent() climbs through this, so it must give the same row and id that index() gave for the
// folder; Qt compares both when it compares indexes.
QModelIndex ClassTreeModel::FolderItem(size_t dex, uint32_t folder) const
{
    if (folder == 0)
        return isArchive ? createIndex(dexFiles[dex].row, 0, Id(Level::Dex, dex)) : QModelIndex();
    const ClassFolder& shown = dexFiles[dex].arranged.folders[folder];
    return createIndex(int(shown.row), 0, Id(Level::Package, dex, folder));
}

QModelIndex ClassTreeModel::FolderChild(size_t dex, uint32_t folder, int row) const
{
    const ClassFolder& parent = dexFiles[dex].arranged.folders[folder];
    if (row < parent.firstClassRow())
        return createIndex(row, 0, Id(Level::Package, dex, parent.subfolders[size_t(row)]));
    // The id holds the folder, not the class: parent() then needs no search, and ClassAt recovers
    // the class from the row.
    return createIndex(row, 0, Id(Level::Class, dex, folder));
}

// The reverse of ClassAt, read straight from the tables that ArrangeClasses made. A class the
// filter dropped has kNoFolder there and yields an invalid index.
QModelIndex ClassTreeModel::ClassItem(size_t dex, uint32_t classIndex) const
{
    if (dex >= dexFiles.size())
        return {};
    const ClassFolders& arranged = dexFiles[dex].arranged;
    if (classIndex >= arranged.folderOfClass.size() || arranged.folderOfClass[classIndex] == kNoFolder)
        return {};
    return createIndex(int(arranged.rowOfClass[classIndex]), 0,
                       Id(Level::Class, dex, arranged.folderOfClass[classIndex]));
}

QModelIndex ClassTreeModel::PackageItem(const QString& package) const
{
    if (!byPackage)
        return {};
    // The dot keeps the prefix match on package borders: for com.a it accepts com.a.b but not
    // com.ab.
    const QString inside = package + QLatin1Char('.');
    // The exact pass covers the shown DEX files before the prefix pass starts, so an exact match
    // in a later file wins over a prefix match in an earlier one.
    for (const bool exact : {true, false}) {
        for (const size_t dex : shownDexes) {
            const std::vector<ClassFolder>& folders = dexFiles[dex].arranged.folders;
            for (uint32_t f = 1; f < folders.size(); ++f) {
                const QString& name = folders[f].name;
                if (exact ? name == package : name.startsWith(inside))
                    return FolderItem(dex, f);
            }
        }
    }
    return {};
}

// Depth first, as the rows stand: a folder's subfolders before its classes.
QModelIndex ClassTreeModel::FirstClassIn(size_t dex, uint32_t folder) const
{
    const ClassFolder& shown = dexFiles[dex].arranged.folders[folder];
    for (const uint32_t sub : shown.subfolders) {
        if (const QModelIndex first = FirstClassIn(dex, sub); first.isValid())
            return first;
    }
    return shown.classes.empty() ? QModelIndex() : FolderChild(dex, folder, shown.firstClassRow());
}

QModelIndex ClassTreeModel::FirstClassItem() const
{
    for (const size_t dex : shownDexes) {
        if (const QModelIndex first = FirstClassIn(dex, 0); first.isValid())
            return first;
    }
    return {};
}

QModelIndex ClassTreeModel::ResourceItem(uint32_t node) const
{
    // showsResources() has to come first: it is false while app is null.
    if (!showsResources() || node >= app->resourceTree().size())
        return {};
    // The resource root stands after the DEX rows, so its row comes from this model, while other
    // nodes carry their row themselves.
    const int row = node == ResourceTree::kRoot ? resourcesRow() : int(app->resourceTree().node(node).row);
    return createIndex(row, 0, Id(Level::Resource, 0, node));
}

QModelIndexList ClassTreeModel::FolderItems() const
{
    QModelIndexList items;
    for (const size_t dex : shownDexes) {
        if (isArchive)
            items << FolderItem(dex, 0);
        for (uint32_t f = 1; f < dexFiles[dex].arranged.folders.size(); ++f)
            items << FolderItem(dex, f);
    }
    return items;
}

QModelIndex ClassTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // This check bounds the lookups below, which index shownDexes, subfolders and resource
    // children by row without testing again.
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid()) {
        if (row == resourcesRow() && showsResources())
            return ResourceItem(ResourceTree::kRoot);
        return isArchive ? createIndex(row, 0, Id(Level::Dex, shownDexes[size_t(row)])) : FolderChild(0, 0, row);
    }
    switch (LevelOf(parent)) {
    case Level::Dex:
        return FolderChild(DexOf(parent), 0, row);
    case Level::Package:
        return FolderChild(DexOf(parent), ValueOf(parent), row);
    case Level::Class:
        // A member's id holds its class, which the way back up needs; which member it is follows
        // from the row.
        return createIndex(row, 0, Id(Level::Member, DexOf(parent), ClassAt(parent)));
    case Level::Member:
        return {};
    case Level::Resource:
        return ResourceItem(app->resourceTree().child(ValueOf(parent), uint32_t(row)));
    }
    return {};
}

// Mirrors index() using the id alone. A package directly below the root leads to FolderItem(dex,
// 0): the DEX row in an app, but an invalid index, meaning the top level, for a DEX file on its
// own.
QModelIndex ClassTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const size_t dex = DexOf(child);
    switch (LevelOf(child)) {
    case Level::Dex:
        return {};
    case Level::Package:
        return FolderItem(dex, dexFiles[dex].arranged.folders[ValueOf(child)].parent);
    case Level::Class:
        return FolderItem(dex, ValueOf(child));
    case Level::Member:
        return ClassItem(dex, ValueOf(child));
    case Level::Resource:
        return ValueOf(child) == ResourceTree::kRoot ? QModelIndex()
                                                     : ResourceItem(app->resourceTree().node(ValueOf(child)).parent);
    }
    return {};
}

int ClassTreeModel::rowCount(const QModelIndex& parent) const
{
    // Before the first SetApp and after Clear there is no front() to read.
    if (dexFiles.empty())
        return 0;
    if (!parent.isValid()) {
        if (!isArchive)
            return dexFiles.front().arranged.folders.front().rowCount();
        return int(shownDexes.size()) + (showsResources() ? 1 : 0);
    }
    if (parent.column() != 0)
        return 0;
    switch (LevelOf(parent)) {
    case Level::Dex:
        return dexFiles[DexOf(parent)].arranged.folders.front().rowCount();
    case Level::Package: {
        const ClassFolder* folder = FolderAt(parent);
        return folder ? folder->rowCount() : 0;
    }
    case Level::Class: {
        const Members* members = MembersOfClass(DexOf(parent), ClassAt(parent));
        return members ? int(members->fields.size() + members->methods.size()) : 0;
    }
    case Level::Member:
        return 0;
    case Level::Resource:
        return int(app->resourceTree().node(ValueOf(parent)).childCount);
    }
    return 0;
}

int ClassTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// The Resources row has rows below it, which are made only once it is opened.
bool ClassTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && LevelOf(parent) == Level::Resource && ValueOf(parent) == ResourceTree::kRoot)
        return true;
    return rowCount(parent) > 0;
}

QVariant ClassTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const size_t dex = DexOf(index);
    // A resource id has 0 in its DEX bits, so without this test the row would claim to belong to
    // DEX file 0.
    if (role == DexIndexRole)
        return LevelOf(index) == Level::Resource ? -1 : int(dex);
    switch (LevelOf(index)) {
    case Level::Dex:
        return DexData(dex, role);
    case Level::Package:
        return PackageData(dex, ValueOf(index), role);
    case Level::Class:
        return ClassData(dex, ClassAt(index), role);
    case Level::Member:
        return MemberData(dex, ValueOf(index), index.row(), role);
    case Level::Resource:
        if (role == ClassIndexRole || role == TargetKindRole)
            return -1;
        return ResourceItemData(*app, ValueOf(index), role);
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

// A folder shows its name below its parent's; its tooltip, the package's full name.
QVariant ClassTreeModel::PackageData(size_t dex, uint32_t folder, int role) const
{
    if (role == ClassIndexRole || role == TargetKindRole)
        return -1;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const ClassFolder& shown = dexFiles[dex].arranged.folders[folder];
    if (shown.name.isEmpty())
        return tr("(default package)");
    return role == Qt::DisplayRole ? shown.shownName : shown.name;
}

QVariant ClassTreeModel::ClassData(size_t dex, uint32_t classIndex, int role) const
{
    const Dex& shown = dexFiles[dex];
    if (classIndex >= shown.names.size())
        return {};
    const DexModel& model = shown.shown->model();
    const uint32_t type = model.classes[classIndex].class_idx;
    // A class whose class_idx lies outside the type table still gets a row, but offers no type or
    // target.
    const bool known = type < model.types.size();
    const int shadowedBy = shown.shadowedBy[classIndex];
    const QString& name = shown.names[classIndex];
    switch (role) {
    // For com.a.Foo the last dot is at 5 and mid(6) gives Foo. Without a dot, lastIndexOf returns
    // -1 and mid(0) gives the whole name.
    case Qt::DisplayRole: {
        // Inside its package's folder a class goes by its simple name.
        const QString shownName = byPackage ? name.mid(name.lastIndexOf('.') + 1) : name;
        if (shadowedBy >= 0)
            return tr("%1 (shadowed by %2)").arg(shownName, dexName(size_t(shadowedBy)));
        return shownName;
    }
    case ClassNameRole:
        return name;
    case Qt::ToolTipRole: {
        QString tip = name;
        if (shadowedBy >= 0)
            tip = tr("%1\n%2 defines this class too; Android runs that one").arg(name, dexName(size_t(shadowedBy)));
        // Compares addresses, not text: the line is added when TypeName returns a different string
        // object from the one FileTypeName returns.
        if (known && &shown.shown->names.TypeName(type) != &shown.shown->names.FileTypeName(type))
            tip += tr("\nNamed in the file: %1").arg(DecodeMutf8(shown.shown->names.FileTypeName(type)));
        return tip;
    }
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
        // 0 is also a real type index, so it is the -1 from TargetKindRole that tells there is no
        // target.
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
    // With 2 fields and 3 methods, row 1 is fields[1] and row 3 is methods[1].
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
        // A field gets NO_INDEX, which fails the size test below, so it gains no parentheses and
        // the later steps can treat both kinds alike.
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
        QString tip = TypeName(names, type) + ' ' + text;
        const std::string* own = nameIndex < model.strings.size() ? &model.strings[nameIndex].data : nullptr;
        if (name && own && name != own)
            tip += tr("\nNamed in the file: %1").arg(ShownText(*own));
        return tip;
    }
    case Qt::DecorationRole: {
        // Function-local statics load the icons at the first request and share them among the
        // member rows.
        static const QIcon fieldIcon(QStringLiteral(":/resources/field.ico"));
        static const QIcon noFieldIcon(QStringLiteral(":/resources/no_field.ico"));
        static const QIcon methodIcon(QStringLiteral(":/resources/method.ico"));
        static const QIcon noMethodIcon(QStringLiteral(":/resources/no_method.ico"));
        // The defined lists are indexed by id across the whole DEX file; an id past their end
        // counts as not defined.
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
    // An index from another model, such as a proxy's, has an id packed by other rules, so it is
    // answered with Kind::None.
    if (!index.isValid() || index.model() != this || dexFiles.empty())
        return item;
    // For a resource row this is 0 and says nothing about an owner, so kind has to be read first.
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
            // Set even when the type is unknown: classRef() then still works, while target stays
            // empty.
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
        // Fields before methods, as in MemberData. If the two disagreed, the target would not be
        // the member that the row shows.
        if (members && row < members->fields.size())
            item.target = Target{TargetKind::Field, members->fields[row]};
        else if (members && row < members->fields.size() + members->methods.size())
            item.target = Target{TargetKind::Method, members->methods[row - members->fields.size()]};
        break;
    }
    case Level::Resource:
        item.kind = TreeItem::Kind::Resource;
        item.resourceNode = ValueOf(index);
        break;
    }
    return item;
}

QVariant ClassTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return title;
    return {};
}

} // namespace corvane
