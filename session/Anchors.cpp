/*
 * Converts between row numbers, which hold for one rendering of a class, and anchors, which name a
 * class by its descriptor and a member by its key. Both directions lean on the definitions
 * recorded in ClassRows: a member's key is worked out from its definition's target and compared
 * with the anchor's. LocationOfAnchor finds and renders the class first, then uses the same row
 * search, while IsStale asks the class hierarchy and needs no rendering. NotesOnRows applies the
 * anchor-to-row step to a project's comments and bookmarks and merges them by row with the names
 * the project replaces.
 */
#include "session/Anchors.h"

#include "dex/References.h"
#include "dex/TypeNames.h"
#include "session/AppSession.h"
#include "session/ClassHierarchy.h"
#include "session/DexLookup.h"

#include <algorithm>
#include <map>

namespace corvane {

namespace {

// Null when the index lies outside the model's classes, so callers must test the pointer before
// using it.
const std::string* classDescriptor(const DexModel& model, uint32_t classIndex)
{
    return classIndex < model.classes.size() ? TypeDescriptor(model, model.classes[classIndex].class_idx) : nullptr;
}

// The row where the class's rows define the member of key.
std::optional<uint32_t> definitionRow(const DexModel& model, const ClassRows& rows, TargetKind kind,
                                      const MemberKey& key)
{
    // A definition whose key cannot be made gives an empty optional, which never equals the key
    // sought, so it is passed over. The first match wins.
    for (const RowTargetEntry& defined : rows.definitions) {
        if (defined.target.kind == kind && MemberKeyOf(model, defined.target) == std::optional<MemberKey>(key))
            return defined.row;
    }
    return std::nullopt;
}

// These two overloads let noteAnchors walk a plain collection of anchors and a map from anchor to
// text with the same loop.
const Anchor& anchorOf(const Anchor& at) { return at; }
template <typename Text> const Anchor& anchorOf(const std::pair<const Anchor, Text>& entry) { return entry.first; }

} // namespace

std::optional<Anchor> AnchorAtRow(const AppSession& app, ClassRef shown, const ClassRows& rows, uint32_t row)
{
    if (shown.dex >= app.dexCount())
        return std::nullopt;
    const DexModel& model = app.dex(shown.dex).model();
    const std::string* descriptor = classDescriptor(model, shown.classIndex);
    // The row is checked against rowCount before role, MethodAt or address are asked about it
    // below.
    if (!descriptor || row >= rows.rowCount())
        return std::nullopt;
    Anchor at;
    at.classDescriptor = *descriptor;
    switch (rows.role(row)) {
    case RowRole::ClassLine:
        at.kind = Anchor::Kind::ClassLine;
        return at;
    case RowRole::Field:
    case RowRole::MethodHead: {
        const bool field = rows.role(row) == RowRole::Field;
        // The row only says that a member is defined on it; the matching definition says which
        // one. The kind is compared too, so another kind of target defined on the same row is not
        // taken for the member.
        for (const RowTargetEntry& defined : rows.definitions) {
            if (defined.row != row || defined.target.kind != (field ? TargetKind::Field : TargetKind::Method))
                continue;
            const std::optional<MemberKey> key = MemberKeyOf(model, defined.target);
            if (!key)
                return std::nullopt;
            at.kind = field ? Anchor::Kind::Field : Anchor::Kind::MethodHead;
            at.member = *key;
            return at;
        }
        return std::nullopt;
    }
    default:
        break;
    }
    // A row of a structured body's structure (an else, a case, a loop's
    // head) may name the instruction whose jump it writes, but shows none.
    if (rows.role(row) == RowRole::Structure)
        return std::nullopt;
    // What is left counts as code only if the row belongs to a method whose key can be made and
    // also carries a code address.
    const std::optional<uint32_t> method = rows.MethodAt(row);
    const std::optional<MemberKey> key = method ? MemberKeyOf(model, {TargetKind::Method, *method}) : std::nullopt;
    if (!key || rows.address(row) == kNoCodeAddress)
        return std::nullopt;
    at.kind = Anchor::Kind::Code;
    at.member = *key;
    at.address = rows.address(row);
    return at;
}

std::optional<uint32_t> RowOfAnchor(const AppSession& app, ClassRef shown, const ClassRows& rows, const Anchor& at)
{
    if (shown.dex >= app.dexCount())
        return std::nullopt;
    const DexModel& model = app.dex(shown.dex).model();
    const std::string* descriptor = classDescriptor(model, shown.classIndex);
    // The anchor must belong to the class shown: a member key alone does not select the class
    // here.
    if (!descriptor || *descriptor != at.classDescriptor)
        return std::nullopt;
    switch (at.kind) {
    case Anchor::Kind::ClassLine:
        // The class line has no member key to search by, so the first definition of a type stands
        // for it.
        for (const RowTargetEntry& defined : rows.definitions) {
            if (defined.target.kind == TargetKind::Type)
                return defined.row;
        }
        return std::nullopt;
    case Anchor::Kind::Field: return definitionRow(model, rows, TargetKind::Field, at.member);
    case Anchor::Kind::MethodHead: return definitionRow(model, rows, TargetKind::Method, at.member);
    case Anchor::Kind::Code: {
        // The address is searched for starting from its method's head row, so a method without a
        // definition row in this listing gives nothing, whatever the address.
        const std::optional<uint32_t> head = definitionRow(model, rows, TargetKind::Method, at.member);
        return head ? rows.RowOfAddress(*head, at.address) : std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<Location> LocationOfAnchor(const AppSession& app, const Anchor& at)
{
    const std::optional<ClassRef> found = app.FindClass(at.classDescriptor);
    if (!found)
        return std::nullopt;
    // The class is rendered anew on each call, so the row fits the names in use now. Callers with
    // the rows at hand can avoid that cost through RowOfAnchor.
    const RenderedClass rendered = app.RenderClass(found->dex, found->classIndex);
    const std::optional<uint32_t> row = RowOfAnchor(app, *found, rendered.rows, at);
    return row ? std::optional<Location>(Location{found->dex, found->classIndex, *row}) : std::nullopt;
}

bool IsStale(const AppSession& app, const Anchor& at) { return IsStale(app.hierarchy(), at); }

bool IsStale(const ClassHierarchy& classes, const Anchor& at)
{
    const DefinedClass* defined = classes.Find(at.classDescriptor);
    if (!defined)
        return true;
    // A code anchor is judged by its method alone, as its address is not looked at. For a class
    // line the list picked here does not matter, since the test below ends at the kind.
    const std::vector<MemberKey>& members = at.kind == Anchor::Kind::Field ? defined->fields() : defined->methods();
    return at.kind != Anchor::Kind::ClassLine && std::find(members.begin(), members.end(), at.member) == members.end();
}

namespace {

// The file's own name of what a definition row defines, when the project gives it another.
std::string originalName(const DexModel& model, const Project& project, Target defined)
{
    if (defined.kind == TargetKind::Type) {
        const std::string* descriptor = defined.index < model.types.size() ? TypeDescriptor(model, defined.index)
                                                                           : nullptr;
        // An empty result means that the project gives no other name; NotesOnRows relies on this
        // to skip the definition.
        return descriptor && project.classNames.count(*descriptor) ? DescriptorToName(*descriptor) : std::string();
    }
    const std::optional<MemberKey> key = MemberKeyOf(model, defined);
    if (!key)
        return {};
    const auto& given = defined.kind == TargetKind::Method ? project.methodNames : project.fieldNames;
    return given.count(*key) ? key->name : std::string();
}

// The row each anchor of the shown class stands on, with what note it adds.
template <typename Anchors, typename Note>
void noteAnchors(const AppSession& app, ClassRef shown, const ClassRows& rows, const std::string& descriptor,
                 const Anchors& anchors, std::map<uint32_t, NotedRow>& noted, Note note)
{
    for (const auto& entry : anchors) {
        const Anchor& at = anchorOf(entry);
        // Project anchors cover the whole app, so those of other classes are dropped here before
        // any search through the rows.
        if (at.classDescriptor != descriptor)
            continue;
        // An anchor that finds no row adds no note, but stays in the project untouched.
        if (const std::optional<uint32_t> row = RowOfAnchor(app, shown, rows, at)) {
            // The lookup creates the note on first use and finds it again later: a comment and a
            // bookmark both on row 12 end up in one NotedRow. A new one starts with row 0, hence
            // the assignment that follows.
            NotedRow& onRow = noted[*row];
            onRow.row = *row;
            note(onRow, entry);
        }
    }
}

} // namespace

std::vector<NotedRow> NotesOnRows(const AppSession& app, ClassRef shown, const ClassRows& rows, const Project& project)
{
    if (shown.dex >= app.dexCount())
        return {};
    const DexModel& model = app.dex(shown.dex).model();
    const std::string* descriptor = classDescriptor(model, shown.classIndex);
    if (!descriptor)
        return {};
    // Keyed by row so that the three sources merge and the result comes out in row order without a
    // sort.
    std::map<uint32_t, NotedRow> noted;
    noteAnchors(app, shown, rows, *descriptor, project.comments, noted,
                [](NotedRow& row, const auto& comment) { row.comment = comment.second; });
    noteAnchors(app, shown, rows, *descriptor, project.bookmarks, noted,
                [](NotedRow& row, const Anchor&) { row.bookmarked = true; });
    // Without any given names the walk is skipped, which saves making a key for each definition.
    if (!project.classNames.empty() || !project.methodNames.empty() || !project.fieldNames.empty()) {
        for (const RowTargetEntry& defined : rows.definitions) {
            std::string original = originalName(model, project, defined.target);
            if (original.empty())
                continue;
            NotedRow& onRow = noted[defined.row];
            onRow.row = defined.row;
            onRow.originalName = std::move(original);
        }
    }
    std::vector<NotedRow> ordered;
    ordered.reserve(noted.size());
    // The map yields ascending keys, so notes made for rows 12, 3 and 7 come out as 3, 7, 12. They
    // are moved out, as the map is not used again.
    for (auto& [row, note] : noted)
        ordered.push_back(std::move(note));
    return ordered;
}

} // namespace corvane
