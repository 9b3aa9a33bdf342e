/*
 * Answers where a target is defined and which rows use it, by searching the row records of each
 * DEX file's class listings. An id has meaning only inside its own DEX file, so a question that
 * spans files first turns the id into a TargetText and looks that text up again in each model.
 * Definitions pass through ClassDefinition and DefinitionRow, and members add a walk over
 * supertypes, which are read from the uses recorded on the class line. Usages split into a class
 * search that gathers several kinds of use and a plain id search for the rest. Lookups by row are
 * binary searches, so the recorded ranges must be sorted by row.
 */
#include "refs/AppReferences.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_set>

namespace corvane {

namespace {

// Hostile files can make superclass chains loop or branch without end.
constexpr size_t kMostSupertypesVisited = 256;

// For lower_bound, which passes the entry first and the row second. upper_bound passes them the
// other way round, so MethodAt brings its own comparison.
bool byRow(const RowTarget& entry, uint32_t row) { return entry.row < row; }

// The ids of DEX file model that text names: one, or for a class also every array of it.
std::vector<uint32_t> idsFor(const DexModel& model, const TargetText& text)
{
    if (text.kind == TargetKind::Type && !text.owner.empty() && text.owner.front() == 'L')
        return TypeAndArraysOf(model, text.owner);
    if (const std::optional<uint32_t> id = FindTarget(model, text))
        return {*id};
    // Empty when this DEX file does not name the target, which lets TargetUsages skip its listings
    // altogether.
    return {};
}

// How the uses of a method, field, type or string use it.
UseKind kindOfUse(TargetKind kind)
{
    switch (kind) {
    case TargetKind::Method: return UseKind::CallsMethod;
    case TargetKind::Field: return UseKind::AccessesField;
    case TargetKind::Type: return UseKind::NamesType;
    case TargetKind::String: return UseKind::LoadsString;
    }
    return UseKind::NamesType;
}

} // namespace

const ListingReferences* AppReferences::listingsOf(size_t dex) const
{
    // Null stands both for a DEX number out of range and for a file without recorded listings, so
    // callers need one test for the two.
    return dex < dexFiles.size() ? dexFiles[dex].listings : nullptr;
}

std::vector<Target> AppReferences::UsesAt(const Location& at) const
{
    std::vector<Target> targets;
    if (const ListingReferences* listings = listingsOf(at.dex)) {
        for (const ListingReferences::Range named : {listings->uses(at.classIndex), listings->catches(at.classIndex)}) {
            // The search lands on the first entry of the row, or on a later row when it has none,
            // and then the loop ends at once. With entries on rows 3, 5, 5 and 8, row 5 gives the
            // two in the middle and row 6 gives nothing.
            for (auto it = std::lower_bound(named.begin(), named.end(), at.row, byRow);
                 it != named.end() && it->row == at.row; ++it)
                targets.push_back(it->target());
        }
    }
    return targets;
}

std::optional<Target> AppReferences::DefinedAt(const Location& at) const
{
    const ListingReferences* listings = listingsOf(at.dex);
    if (!listings)
        return std::nullopt;
    const ListingReferences::Range definitions = listings->definitions(at.classIndex);
    const auto it = std::lower_bound(definitions.begin(), definitions.end(), at.row, byRow);
    // The search gives the first definition at or after the row, so the row must be compared: a
    // row inside a method body would otherwise report the definition that follows it.
    if (it == definitions.end() || it->row != at.row)
        return std::nullopt;
    return it->target();
}

std::optional<uint32_t> AppReferences::MethodAt(const Location& at) const
{
    const ListingReferences* listings = listingsOf(at.dex);
    if (!listings)
        return std::nullopt;
    const ListingReferences::Range definitions = listings->definitions(at.classIndex);
    // The definition that heads the row is the last one at or before it, found by stepping back
    // from the first one after it. With definitions on rows 0, 4 and 10, row 7 finds 10 and steps
    // back to 4.
    const auto after = std::upper_bound(definitions.begin(), definitions.end(), at.row,
                                        [](uint32_t row, const RowTarget& entry) { return row < entry.row; });
    // The test against begin must come first, since a row before the first definition has nothing
    // to step back to. Rows between a method's end and the next definition still count as that
    // method's.
    if (after == definitions.begin() || std::prev(after)->target().kind != TargetKind::Method)
        return std::nullopt;
    return std::prev(after)->target().index;
}

std::optional<uint32_t> AppReferences::DefinitionRow(size_t dex, uint32_t classIndex, Target target) const
{
    if (const ListingReferences* listings = listingsOf(dex)) {
        // Searched from the front because the entries are in row order, not target order; a target
        // defined twice gives its first row.
        for (const RowTarget& entry : listings->definitions(classIndex)) {
            if (entry.target() == target)
                return entry.row;
        }
    }
    return std::nullopt;
}

std::optional<Location> AppReferences::ClassDefinition(const std::string& descriptor) const
{
    for (size_t dex = 0; dex < dexFiles.size(); ++dex) {
        const DexModel& model = *dexFiles[dex].model;
        if (const std::optional<uint32_t> c = FindClassDef(model, descriptor)) {
            // A class that the model defines but whose class line has no record, or whose file has
            // no listings, still counts as found and points to row 0.
            const uint32_t row = DefinitionRow(dex, *c, {TargetKind::Type, model.classes[*c].class_idx}).value_or(0);
            return Location{dex, *c, row};
        }
    }
    return std::nullopt;
}

// The member's own class first, then its supertypes breadth-first: the
// superclass before the interfaces, each in the first DEX file defining it.
std::optional<Location> AppReferences::MemberDefinition(const TargetText& text) const
{
    // owners is the queue still to visit, while seen keeps every descriptor ever queued, so a
    // class reached by two paths is visited once and a loop of superclasses ends.
    std::deque<std::string> owners{text.owner};
    std::unordered_set<std::string> seen{text.owner};
    // The limit counts descriptors queued, not classes visited: once seen holds 257, the walk
    // stops even if owners still has entries.
    while (!owners.empty() && seen.size() <= kMostSupertypesVisited) {
        // Only the owner changes from step to step, so the same member is asked for in each class.
        TargetText member = text;
        member.owner = std::move(owners.front());
        owners.pop_front();
        const std::optional<Location> owner = ClassDefinition(member.owner);
        if (!owner)
            continue;  // not in this app: its supertypes cannot be known
        const DexModel& model = *dexFiles[owner->dex].model;
        // An id shows only that this DEX file refers to the member. The class must also have a row
        // that defines it, otherwise the walk goes on to its supertypes.
        if (const std::optional<uint32_t> id = FindTarget(model, member)) {
            if (const auto row = DefinitionRow(owner->dex, owner->classIndex, {text.kind, *id}))
                return Location{owner->dex, owner->classIndex, *row};
        }
        // The supertypes are the types that the class line uses.
        for (const Target& supertype : UsesAt(*owner)) {
            // The index belongs to the DEX file that defines owner, so it is turned into a
            // descriptor before it is queued: the supertype may be defined in another file.
            const std::string* descriptor = TypeDescriptor(model, supertype.index);
            // The insertion comes last, so that only types which passed the other tests count
            // towards the limit.
            if (supertype.kind == TargetKind::Type && descriptor && seen.insert(*descriptor).second)
                owners.push_back(*descriptor);
        }
    }
    return std::nullopt;
}

std::optional<Location> AppReferences::Definition(size_t dex, Target target) const
{
    if (dex >= dexFiles.size())
        return std::nullopt;
    const std::optional<TargetText> text = DescribeTarget(*dexFiles[dex].model, target);
    if (!text)
        return std::nullopt;
    switch (text->kind) {
    case TargetKind::Type: {
        const std::string& owner = text->owner;
        // Leading array brackets are dropped, so "[[Lcom/x/Y;" leads to "Lcom/x/Y;", while "[I"
        // leaves "I", which no class defines. For a text without any other character the search
        // gives npos, and min turns that into the size, so substr returns an empty string instead
        // of throwing.
        const std::string element = owner.substr(std::min(owner.find_first_not_of('['), owner.size()));
        if (element.empty() || element.front() != 'L')
            return std::nullopt;
        return ClassDefinition(element);
    }
    case TargetKind::Method:
    case TargetKind::Field: return MemberDefinition(*text);
    case TargetKind::String: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<Use> AppReferences::Usages(size_t dex, Target target) const
{
    if (dex >= dexFiles.size())
        return {};
    const std::optional<TargetText> text = DescribeTarget(*dexFiles[dex].model, target);
    return text ? Usages(*text) : std::vector<Use>{};
}

std::vector<Use> AppReferences::Usages(const TargetText& text) const
{
    std::vector<Use> found;
    // An array type such as "[Lcom/x/Y;" is not a class here and is searched by its own id alone,
    // whereas a search for the class also takes in its arrays.
    const bool isClass = text.kind == TargetKind::Type && !text.owner.empty() && text.owner.front() == 'L';
    for (size_t dex = 0; dex < dexFiles.size(); ++dex) {
        if (isClass)
            ClassUsages(dex, text.owner, found);
        else
            TargetUsages(dex, text, found);
    }
    return found;
}

std::vector<uint32_t> AppReferences::NamedValuesAt(const Location& at) const
{
    std::vector<uint32_t> values;
    if (const ListingReferences* listings = listingsOf(at.dex)) {
        const ListingReferences::ValueRange loaded = listings->values(at.classIndex);
        // byRow takes only RowTarget entries, so the same search over RowValue entries needs its
        // own comparison.
        auto it = std::lower_bound(loaded.begin(), loaded.end(), at.row,
                                   [](const RowValue& entry, uint32_t row) { return entry.row < row; });
        for (; it != loaded.end() && it->row == at.row; ++it)
            values.push_back(it->value);
    }
    return values;
}

std::vector<Use> AppReferences::NamedValueUsages(uint32_t value) const
{
    std::vector<Use> found;
    for (size_t dex = 0; dex < dexFiles.size(); ++dex) {
        const ListingReferences* listings = dexFiles[dex].listings;
        // Testing listings first in the condition makes a file without listings pass with no turn
        // of the loop.
        for (uint32_t c = 0; listings && c < listings->classCount(); ++c) {
            for (const RowValue& loaded : listings->values(c)) {
                if (loaded.value == value)
                    found.push_back({{dex, c, loaded.row}, UseKind::LoadsResource});
            }
        }
    }
    return found;
}

void AppReferences::TargetUsages(size_t dex, const TargetText& text, std::vector<Use>& found) const
{
    const std::vector<uint32_t> ids = idsFor(*dexFiles[dex].model, text);
    const ListingReferences* listings = dexFiles[dex].listings;
    if (ids.empty() || !listings)
        return;
    const UseKind kind = kindOfUse(text.kind);
    for (uint32_t c = 0; c < listings->classCount(); ++c) {
        for (const RowTarget& use : listings->uses(c)) {
            const Target target = use.target();
            // The kind must match as well as the index, because each kind numbers its ids from
            // zero: type 5 and method 5 are unrelated.
            if (target.kind == text.kind && std::find(ids.begin(), ids.end(), target.index) != ids.end())
                found.push_back({{dex, c, use.row}, kind});
        }
    }
}

// Which ids of one DEX file belong to a class, by what they are.
struct AppReferences::ClassIds {
    std::vector<bool> types;         // the class and arrays of it
    std::vector<bool> methodsOf;     // its methods
    std::vector<bool> fieldsOf;      // its fields
    std::vector<bool> fieldsTyped;   // fields declared with it
    std::vector<bool> signatures;    // methods whose signature names it
};

AppReferences::ClassIds AppReferences::IdsOfClass(const DexModel& model, const std::string& descriptor)
{
    // Worked out once for each DEX file searched, so that ClassUsages can judge each recorded use
    // by one lookup instead of comparing descriptors.
    ClassIds ids;
    ids.types.assign(model.types.size(), false);
    for (uint32_t t : TypeAndArraysOf(model, descriptor))
        ids.types[t] = true;
    // An index past the type table counts as not being the class, instead of reading outside the
    // vector.
    const auto isType = [&](uint32_t type) { return type < ids.types.size() && ids.types[type]; };
    ids.fieldsOf.resize(model.fields.size());
    ids.fieldsTyped.resize(model.fields.size());
    for (size_t f = 0; f < model.fields.size(); ++f) {
        ids.fieldsOf[f] = isType(model.fields[f].class_idx);
        ids.fieldsTyped[f] = isType(model.fields[f].type_idx);
    }
    // Methods can share a proto, so each proto is judged once here and the methods below look the
    // answer up.
    std::vector<bool> protoNames(model.protos.size());
    for (size_t p = 0; p < model.protos.size(); ++p) {
        const ProtoEntry& proto = model.protos[p];
        protoNames[p] = isType(proto.return_type_idx)
            || std::any_of(proto.parameterTypes.begin(), proto.parameterTypes.end(), isType);
    }
    ids.methodsOf.resize(model.methods.size());
    ids.signatures.resize(model.methods.size());
    for (size_t m = 0; m < model.methods.size(); ++m) {
        // isType accepts arrays of the class too, so a call of clone() on "[Lcom/x/Y;" counts as a
        // call on the class.
        ids.methodsOf[m] = isType(model.methods[m].class_idx);
        const uint32_t proto = model.methods[m].proto_idx;
        ids.signatures[m] = proto < protoNames.size() && protoNames[proto];
    }
    return ids;
}

// How a use recorded on a row uses the class, if it does: a class line names
// its supertypes on the row where it defines its class.
std::optional<UseKind> AppReferences::ClassUseKind(const ClassIds& ids, const RowTarget& use, uint32_t classLineRow)
{
    const Target target = use.target();
    const auto in = [&](const std::vector<bool>& set) { return target.index < set.size() && set[target.index]; };
    switch (target.kind) {
    case TargetKind::Type:
        if (!in(ids.types))
            return std::nullopt;
        return use.row == classLineRow ? UseKind::Supertype : UseKind::NamesType;
    case TargetKind::Method: return in(ids.methodsOf) ? std::optional(UseKind::CallsMethod) : std::nullopt;
    case TargetKind::Field: return in(ids.fieldsOf) ? std::optional(UseKind::AccessesField) : std::nullopt;
    case TargetKind::String: return std::nullopt;
    }
    return std::nullopt;
}

void AppReferences::ClassUsages(size_t dex, const std::string& descriptor, std::vector<Use>& found) const
{
    const DexModel& model = *dexFiles[dex].model;
    const ListingReferences* listings = dexFiles[dex].listings;
    if (!listings || TypeAndArraysOf(model, descriptor).empty())
        return;  // nothing in this file can name the class
    const ClassIds ids = IdsOfClass(model, descriptor);
    // Collected and sorted for one class at a time: the loops already give DEX and class order, so
    // only the rows within a class need sorting.
    std::vector<Use> ofClass;
    for (uint32_t c = 0; c < listings->classCount(); ++c) {
        ofClass.clear();
        const uint32_t type = c < model.classes.size() ? model.classes[c].class_idx : NO_INDEX;
        // When the class line has no record, ~0u stands in as a row that no real listing reaches,
        // so type uses there are reported as NamesType and not as Supertype.
        const uint32_t classLineRow = DefinitionRow(dex, c, {TargetKind::Type, type}).value_or(~0u);
        for (const RowTarget& use : listings->uses(c)) {
            if (const std::optional<UseKind> kind = ClassUseKind(ids, use, classLineRow))
                ofClass.push_back({{dex, c, use.row}, *kind});
        }
        for (const RowTarget& defined : listings->definitions(c)) {
            const Target target = defined.target();
            // Definitions are uses as well when a field's type or a method's signature names the
            // class. Other kinds get a null pointer and are passed over.
            const std::vector<bool>* declared = target.kind == TargetKind::Field ? &ids.fieldsTyped
                : target.kind == TargetKind::Method                            ? &ids.signatures
                                                                               : nullptr;
            if (declared && target.index < declared->size() && (*declared)[target.index])
                ofClass.push_back({{dex, c, defined.row},
                                   target.kind == TargetKind::Field ? UseKind::FieldOfType : UseKind::Signature});
        }
        for (const RowTarget& caught : listings->catches(c)) {
            if (caught.target().index < ids.types.size() && ids.types[caught.target().index])
                ofClass.push_back({{dex, c, caught.row}, UseKind::Catches});
        }
        // The three passes above each append their own run of rows, which are merged by row here.
        // Stability keeps the passes in order within a row: a call on row 9, a field on row 2 and
        // a catch on row 9 come out as field, call, catch.
        std::stable_sort(ofClass.begin(), ofClass.end(), [](const Use& a, const Use& b) { return a.at.row < b.at.row; });
        found.insert(found.end(), ofClass.begin(), ofClass.end());
    }
}

const char* UseKindWord(UseKind kind)
{
    switch (kind) {
    case UseKind::NamesType: return "type";
    case UseKind::CallsMethod: return "call";
    case UseKind::AccessesField: return "field";
    case UseKind::FieldOfType: return "field-type";
    case UseKind::Signature: return "signature";
    case UseKind::Catches: return "catch";
    case UseKind::Supertype: return "supertype";
    case UseKind::LoadsString: return "string";
    case UseKind::LoadsResource: return "resource";
    case UseKind::NamedInXml: return "xml";
    }
    // A value outside the cases gives an empty text, not null, so the result can be printed
    // untested. The texts are literals, so they last for the whole run and are not the caller's to
    // free.
    return "";
}

} // namespace corvane
