/*
 * Indexes the classes of an opened app by descriptor and answers which method declarations belong
 * together through overriding. The constructor makes one entry per descriptor and links the
 * entries both ways, supertype to subtype. Member lists stay unread until methods() or fields()
 * first asks, and are then kept in the entry. OverrideFamily walks the links in both directions
 * and compares members by name and parameter types. The keys and links are views into the app's
 * strings, so the app must outlive the hierarchy.
 */
#include "session/ClassHierarchy.h"

#include "dex/ClassDataReader.h"
#include "dex/References.h"
#include "session/AppSession.h"

#include <deque>
#include <mutex>
#include <set>

namespace corvane {

namespace {

// The descriptors of a class's interfaces, after what into holds; none past the file's end.
void appendInterfaces(ByteView file, const DexModel& model, uint32_t offset, std::vector<std::string_view>& into)
{
    if (offset == 0)
        return;
    ByteReader list(file, offset);
    const uint32_t count = list.u4();
    // The count comes from the file, so it is checked at two bytes per entry before the loop; a
    // count that does not fit adds no interfaces at all.
    if (!list.hasRoomFor(count, 2))
        return;
    for (uint32_t k = 0; k < count; ++k) {
        if (const std::string* descriptor = TypeDescriptor(model, list.u2()))
            into.push_back(*descriptor);
    }
}

// The methods or the fields that a class's data lists, as keys; the fields
// are passed over to reach the methods.
void readMembers(ByteView file, const DexModel& model, const ClassEntry& entry, bool methods,
                 std::vector<MemberKey>& into)
{
    if (!entry.classData)
        return;
    ClassDataReader data(file, *entry.classData);
    const ClassDataInfo& sizes = data.sizes();
    const auto add = [&](Target target) {
        if (std::optional<TargetText> text = DescribeTarget(model, target))
            into.push_back(MemberKey{std::move(text->owner), std::move(text->name), std::move(text->type)});
    };
    // Class data has no offsets to its lists, so they are read in file order. Indexes are stored
    // as differences from the previous one and begin afresh in each list, hence StartList before
    // every list.
    for (const uint32_t count : {sizes.static_fields_size, sizes.instance_fields_size}) {
        data.StartList();
        for (uint32_t k = 0; k < count; ++k) {
            const std::optional<EncodedField> field = data.NextField();
            // An unreadable entry ends the reading and keeps what was added so far; when methods
            // are wanted, that means none.
            if (!field)
                return;
            if (!methods)
                add({TargetKind::Field, field->fieldIndex});
        }
    }
    if (!methods)
        return;
    for (const uint32_t count : {sizes.direct_methods_size, sizes.virtual_methods_size}) {
        data.StartList();
        for (uint32_t k = 0; k < count; ++k) {
            const std::optional<EncodedMethod> method = data.NextMethod();
            if (!method)
                return;
            add({TargetKind::Method, method->methodIndex});
        }
    }
}

} // namespace

// Keeps the text up to and including the closing parenthesis: in "()V" it stands at 1, so two
// characters remain, "()". Text without one comes back whole.
std::string ParametersOf(const std::string& methodType)
{
    const size_t close = methodType.find(')');
    return close == std::string::npos ? methodType : methodType.substr(0, close + 1);
}

ClassHierarchy::ClassHierarchy(const AppSession& app)
{
    classes.reserve(app.classCount());
    for (size_t d = 0; d < app.dexCount(); ++d) {
        const DexModel& model = app.dex(d).model();
        const ByteView file = app.dex(d).bytes();
        for (uint32_t k = 0; k < model.classes.size(); ++k) {
            const ClassEntry& entry = model.classes[k];
            const std::string* descriptor = TypeDescriptor(model, entry.class_idx);
            if (!descriptor)
                continue;
            // Built in place, since the atomic flags make a DefinedClass impossible to copy or
            // move.
            const auto [made, isNew] = classes.try_emplace(*descriptor);
            if (!isNew)
                continue;  // Android runs the first DEX file's class
            DefinedClass& defined = made->second;
            defined.dex = d;
            defined.classIndex = k;
            // Without a superclass descriptor nothing is added, so the first supertype may also be
            // an interface.
            if (const std::string* super = TypeDescriptor(model, entry.superclass_idx))
                defined.supertypes.push_back(*super);
            appendInterfaces(file, model, entry.interfaces_off, defined.supertypes);
            defined.app = &app;
        }
    }
    // A second pass, because a supertype may be defined after its subtype or in a later DEX file.
    // Supertypes the app does not define get no entry, and a class naming itself is not linked to
    // itself.
    for (auto& [descriptor, defined] : classes) {
        for (const std::string_view supertype : defined.supertypes) {
            if (const auto super = classes.find(supertype); super != classes.end() && super->first != descriptor)
                super->second.subtypes.push_back(descriptor);
        }
    }
}

void DefinedClass::ReadMembers(Wanted wanted) const
{
    // The release store below pairs with this acquire load: a thread that sees the flag set also
    // sees the filled list, without taking the lock. The second check, under the lock, keeps a
    // thread that waited from appending the members again.
    std::atomic<bool>& read = wanted == Wanted::Methods ? methodsRead : fieldsRead;
    if (read.load(std::memory_order_acquire))
        return;
    // Classes are asked by the threads that tell each DEX file its names:
    // a class of one file is asked for from the others too.
    static std::mutex reading;
    const std::lock_guard<std::mutex> lock(reading);
    if (read.load(std::memory_order_relaxed))
        return;
    const DexModel& model = app->dex(dex).model();
    readMembers(app->dex(dex).bytes(), model, model.classes[classIndex], wanted == Wanted::Methods,
                wanted == Wanted::Methods ? methodKeys : fieldKeys);
    read.store(true, std::memory_order_release);
}

const std::vector<MemberKey>& DefinedClass::methods() const
{
    ReadMembers(Wanted::Methods);
    return methodKeys;
}

const std::vector<MemberKey>& DefinedClass::fields() const
{
    ReadMembers(Wanted::Fields);
    return fieldKeys;
}

const DefinedClass* ClassHierarchy::Find(std::string_view descriptor) const
{
    const auto found = classes.find(descriptor);
    return found == classes.end() ? nullptr : &found->second;
}

// Return types are left out, so one class can give several matches: "()Ljava/lang/Object;" and
// "()Ljava/lang/String;" both compare as "()".
std::vector<MemberKey> ClassHierarchy::SameSignature(const DefinedClass& owner, const MemberKey& method) const
{
    std::vector<MemberKey> same;
    const std::string parameters = ParametersOf(method.type);
    for (const MemberKey& declared : owner.methods()) {
        if (declared.name == method.name && ParametersOf(declared.type) == parameters)
            same.push_back(declared);
    }
    return same;
}

// Every declaration found leads up, through the classes between, to the
// declarations it overrides, and down to the declarations that override it;
// what those find leads on, until nothing new turns up. Each class is walked
// through once each way, so a hierarchy that loops in a damaged file ends too.
std::vector<MemberKey> ClassHierarchy::OverrideFamily(const MemberKey& method) const
{
    std::vector<MemberKey> family{method};
    std::set<std::string> declaring{method.owner};
    std::deque<std::string> found{method.owner};
    // Kept apart, since a class passed on the way up may still have to be walked down from to
    // reach its other subtypes.
    std::set<std::string> walkedUp, walkedDown;
    const auto walk = [&](const std::string& start, std::set<std::string>& walked, auto next) {
        std::deque<std::string> pending{start};
        while (!pending.empty()) {
            const std::string at = std::move(pending.front());
            pending.pop_front();
            const DefinedClass* defined = Find(at);
            if (!defined || !walked.insert(at).second)
                continue;
            for (const std::string_view neighbour : next(*defined)) {
                const DefinedClass* other = Find(neighbour);
                const std::vector<MemberKey> declared = other ? SameSignature(*other, method) : std::vector<MemberKey>{};
                if (!declared.empty() && declaring.emplace(neighbour).second) {
                    family.insert(family.end(), declared.begin(), declared.end());
                    found.emplace_back(neighbour);
                }
                // Followed whether or not it declares the method, so that a class without it does
                // not hide declarations beyond; one the app does not define is dropped when its
                // turn comes.
                pending.emplace_back(neighbour);
            }
        }
    };
    while (!found.empty()) {
        const std::string declarer = std::move(found.front());
        found.pop_front();
        walk(declarer, walkedUp,
             [](const DefinedClass& c) -> const std::vector<std::string_view>& { return c.supertypes; });
        walk(declarer, walkedDown,
             [](const DefinedClass& c) -> const std::vector<std::string_view>& { return c.subtypes; });
    }
    return family;
}

} // namespace corvane
