#include "gui/BookmarksModel.h"

#include "dex/TypeNames.h"
#include "session/Anchors.h"
#include "session/ClassHierarchy.h"

#include <algorithm>

namespace corvane {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string shownClass(const Project& project, const std::string& descriptor)
{
    const auto given = project.classNames.find(descriptor);
    return given != project.classNames.end() ? given->second : DescriptorToName(descriptor);
}

std::string shownMember(const std::map<MemberKey, std::string>& given, const MemberKey& member)
{
    const auto found = given.find(member);
    return found != given.end() ? found->second : member.name;
}

// "com.x.Payment", "com.x.Payment.charge()", "com.x.Payment.charge() @0012".
QString placeOf(const Project& project, const Anchor& at)
{
    std::string place = shownClass(project, at.classDescriptor);
    if (at.kind == Anchor::Kind::Field)
        place += '.' + shownMember(project.fieldNames, at.member);
    else if (at.kind != Anchor::Kind::ClassLine)
        place += '.' + shownMember(project.methodNames, at.member) + "()";
    if (at.kind == Anchor::Kind::Code) {
        char address[16];
        std::snprintf(address, sizeof address, " @%04x", at.address);
        place += address;
    }
    return text(place);
}

// Whether the app defines each member of one class; the members of a class
// (thousands in a resource class) are sorted once for all its keys.
class MemberCheck {
public:
    explicit MemberCheck(const ClassHierarchy& hierarchy)
        : hierarchy(hierarchy)
    {
    }
    bool Has(const MemberKey& key, bool field)
    {
        if (key.owner != owner || field != ofFields) {
            owner = key.owner;
            ofFields = field;
            members.clear();
            if (const DefinedClass* defined = hierarchy.Find(key.owner)) {
                for (const MemberKey& member : field ? defined->fields() : defined->methods())
                    members.push_back(&member);
            }
            std::sort(members.begin(), members.end(), [](const MemberKey* a, const MemberKey* b) { return *a < *b; });
        }
        return std::binary_search(members.begin(), members.end(), &key,
                                  [](const MemberKey* a, const MemberKey* b) { return *a < *b; });
    }

private:
    const ClassHierarchy& hierarchy;
    std::string owner;
    bool ofFields = false;
    std::vector<const MemberKey*> members;
};

QString memberPlace(const MemberKey& key) { return text(DescriptorToName(key.owner) + '.' + key.name); }

} // namespace

BookmarksModel::BookmarksModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void BookmarksModel::Fill(const AppSession& app, const Project& project)
{
    beginResetModel();
    entries.clear();
    for (const Anchor& at : project.bookmarks) {
        const auto comment = project.comments.find(at);
        entries.push_back({at, placeOf(project, at), comment != project.comments.end() ? text(comment->second) : QString(),
                           corvane::IsStale(app, at)});
    }
    for (const auto& [at, comment] : project.comments) {
        if (!project.bookmarks.count(at) && corvane::IsStale(app, at))
            entries.push_back({at, placeOf(project, at), text(comment), true});
    }
    AddStaleNames(app, project);
    endResetModel();
}

// Names of what the app lacks: the place by the file's name it was given for.
void BookmarksModel::AddStaleNames(const AppSession& app, const Project& project)
{
    const ClassHierarchy& hierarchy = app.hierarchy();
    MemberCheck defined(hierarchy);
    const auto stale = [&](QString place, const std::string& name) {
        entries.push_back({std::nullopt, std::move(place), tr("named %1").arg(text(name)), true});
    };
    for (const auto& [descriptor, name] : project.classNames) {
        if (!hierarchy.Find(descriptor))
            stale(text(DescriptorToName(descriptor)), name);
    }
    for (const auto& [key, name] : project.methodNames) {
        if (!defined.Has(key, false))
            stale(memberPlace(key) + QStringLiteral("()"), name);
    }
    for (const auto& [key, name] : project.fieldNames) {
        if (!defined.Has(key, true))
            stale(memberPlace(key), name);
    }
    for (const auto& [key, name] : project.parameterNames) {
        if (!defined.Has(key.method, false))
            stale(tr("%1() parameter %2").arg(memberPlace(key.method)).arg(key.index), name);
    }
    for (const auto& [key, name] : project.localNames) {
        if (!defined.Has(key.method, false))
            stale(tr("%1() local v%2").arg(memberPlace(key.method)).arg(key.reg), name);
    }
}

void BookmarksModel::Clear()
{
    beginResetModel();
    entries.clear();
    endResetModel();
}

std::optional<Anchor> BookmarksModel::AnchorAt(int row) const
{
    return row >= 0 && size_t(row) < entries.size() ? entries[size_t(row)].at : std::nullopt;
}

bool BookmarksModel::IsStale(int row) const
{
    return row >= 0 && size_t(row) < entries.size() && entries[size_t(row)].stale;
}

int BookmarksModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries.size()); }

int BookmarksModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BookmarksModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= entries.size())
        return {};
    const Entry& entry = entries[size_t(index.row())];
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case PlaceColumn: return entry.place;
    case CommentColumn: return entry.comment;
    case StateColumn: return entry.stale ? tr("stale") : QString();
    default: return {};
    }
}

QVariant BookmarksModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case PlaceColumn: return tr("Place");
    case CommentColumn: return tr("Comment");
    case StateColumn: return tr("State");
    default: return {};
    }
}

} // namespace corvane
