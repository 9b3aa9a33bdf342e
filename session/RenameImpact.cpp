/*
 * Compares the names of two projects and finds the classes whose listings must be written again.
 * The differences are gathered once as names, then turned into flags by id for each DEX file,
 * since ids differ from file to file; the references in each class's listing are then tested
 * against those flags. The match may take in too many classes, such as one that uses an unrelated
 * method of the same name and parameters. That costs a listing written again with the same text,
 * while a class left out would go on showing an old name.
 */
#include "session/RenameImpact.h"

#include "dex/References.h"
#include "session/AppSession.h"
#include "session/ClassHierarchy.h"
#include "session/DexLookup.h"

#include <algorithm>
#include <set>

namespace corvane {

namespace {

// The keys that two maps give differently, or that one has and the other lacks.
template <typename Map> std::vector<typename Map::key_type> changedKeys(const Map& before, const Map& after)
{
    std::vector<typename Map::key_type> changed;
    for (const auto& [key, name] : before) {
        const auto now = after.find(key);
        if (now == after.end() || now->second != name)
            changed.push_back(key);
    }
    // Only keys that before lacks are added here, so none is listed twice. With A and B named
    // before, and A named otherwise and C added after, the result is A, B, C.
    for (const auto& [key, name] : after) {
        if (!before.count(key))
            changed.push_back(key);
    }
    return changed;
}

// What changed, as each DEX file can look it up: classes by descriptor,
// methods by name and parameter types (a call through a subclass names the
// method by its own class), fields by name and type.
struct ChangedNames {
    std::set<std::string> classes;
    std::set<std::pair<std::string, std::string>> methods;
    std::set<std::pair<std::string, std::string>> fields;
    std::set<MemberKey> bodies;  // methods whose parameters or locals are named otherwise now

    ChangedNames(const Project& before, const Project& after)
    {
        for (const std::string& descriptor : changedKeys(before.classNames, after.classNames))
            classes.insert(descriptor);
        // The return type is dropped as well as the owner, so that an override returning a
        // narrower type is still found.
        for (const MemberKey& key : changedKeys(before.methodNames, after.methodNames))
            methods.emplace(key.name, ParametersOf(key.type));
        for (const MemberKey& key : changedKeys(before.fieldNames, after.fieldNames))
            fields.emplace(key.name, key.type);
        // These keep the full key, owner included: such a name belongs to one method, and matching
        // by name alone would draw in others.
        for (const ParameterKey& key : changedKeys(before.parameterNames, after.parameterNames))
            bodies.insert(key.method);
        for (const LocalKey& key : changedKeys(before.localNames, after.localNames))
            bodies.insert(key.method);
    }
};

// The ids of one DEX file whose text shows a changed name: types of changed
// classes and arrays of them, the members of those classes and the members
// whose types name them, and the members renamed themselves.
struct ChangedIds {
    std::vector<bool> types, methods, fields;

    // All flags start out false. The order below matters: types are marked first, prototypes are
    // worked out from them, and methods and fields from both.
    ChangedIds(const DexModel& model, const ChangedNames& changed)
        : types(model.types.size()), methods(model.methods.size()), fields(model.fields.size())
    {
        for (const std::string& descriptor : changed.classes) {
            for (const uint32_t t : TypeAndArraysOf(model, descriptor))
                types[t] = true;
        }
        // An id beyond the table, as a damaged file may hold, counts as unchanged instead of being
        // read past the end.
        const auto isType = [&](uint32_t t) { return t < types.size() && types[t]; };
        // Many methods can share a prototype, so its types are looked at once here. If class Lx;
        // is renamed, the prototype (I[Lx;)V is marked through its array type, and with it the
        // methods that have it.
        std::vector<bool> protos(model.protos.size());
        for (size_t p = 0; p < model.protos.size(); ++p) {
            const ProtoEntry& proto = model.protos[p];
            protos[p] = isType(proto.return_type_idx)
                || std::any_of(proto.parameterTypes.begin(), proto.parameterTypes.end(), isType);
        }
        for (uint32_t m = 0; m < model.methods.size(); ++m) {
            const MethodEntry& method = model.methods[m];
            // The flag tests come first because renamedMethod has to build the method's text; it
            // runs only when they have found nothing.
            methods[m] = isType(method.class_idx) || (method.proto_idx < protos.size() && protos[method.proto_idx])
                || renamedMethod(model, m, changed);
        }
        for (uint32_t f = 0; f < model.fields.size(); ++f) {
            const FieldEntry& field = model.fields[f];
            fields[f] = isType(field.class_idx) || isType(field.type_idx) || renamedField(model, f, changed);
        }
    }

    bool Names(Target target) const
    {
        // A string target falls through to types here, but the test of its kind below rejects it
        // before its index is used.
        const std::vector<bool>& ids = target.kind == TargetKind::Type ? types
            : target.kind == TargetKind::Method                      ? methods
            : target.kind == TargetKind::Field                       ? fields
                                                                     : types;
        return target.kind != TargetKind::String && target.index < ids.size() && ids[target.index];
    }

private:
    static bool renamedMethod(const DexModel& model, uint32_t method, const ChangedNames& changed)
    {
        // When no method was renamed, as after a class rename, this spares describing the methods
        // one by one.
        if (changed.methods.empty())
            return false;
        const std::optional<TargetText> text = DescribeTarget(model, {TargetKind::Method, method});
        return text && changed.methods.count({text->name, ParametersOf(text->type)});
    }
    static bool renamedField(const DexModel& model, uint32_t field, const ChangedNames& changed)
    {
        if (changed.fields.empty())
            return false;
        const std::optional<TargetText> text = DescribeTarget(model, {TargetKind::Field, field});
        return text && changed.fields.count({text->name, text->type});
    }
};

bool anyNamed(const ListingReferences::Range& entries, const ChangedIds& ids)
{
    return std::any_of(entries.begin(), entries.end(), [&](const RowTarget& entry) { return ids.Names(entry.target()); });
}

} // namespace

std::vector<ClassRef> ClassesShowingChangedNames(const AppSession& app, const Project& before, const Project& after)
{
    const ChangedNames changed(before, after);
    std::vector<ClassRef> classes;
    for (size_t d = 0; d < app.dexCount(); ++d) {
        const SessionDex& dex = app.dex(d);
        const DexModel& model = dex.model();
        const ListingReferences& listings = dex.listings.references;
        const ChangedIds ids(model, changed);
        std::set<uint32_t> bodies;
        // The lookup is made only when a parameter or local changed, as other renames have no use
        // for it.
        if (!changed.bodies.empty()) {
            const DexLookup lookup(model);
            for (const MemberKey& method : changed.bodies) {
                // The project's names cover the whole app, so a method may well be missing from
                // this DEX file; it is then passed over.
                if (const std::optional<uint32_t> id = lookup.Method(method))
                    bodies.insert(*id);
            }
        }
        for (uint32_t c = 0; c < listings.classCount(); ++c) {
            const ListingReferences::Range defined = listings.definitions(c);
            // Only definitions are searched for these: a parameter's or local's name shows where
            // its method is written out, not where it is called.
            const bool showsBody = std::any_of(defined.begin(), defined.end(), [&](const RowTarget& entry) {
                return entry.target().kind == TargetKind::Method && bodies.count(entry.target().index);
            });
            // The tests stop at the first hit, and a class is added at most once however many of
            // its rows changed.
            if (showsBody || anyNamed(defined, ids) || anyNamed(listings.uses(c), ids)
                || anyNamed(listings.catches(c), ids) || anyNamed(listings.mentions(c), ids))
                classes.push_back({d, c});
        }
    }
    return classes;
}

} // namespace corvane
