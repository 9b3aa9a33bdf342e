#include "session/Renaming.h"

#include "base/Threads.h"
#include "base/Utf.h"
#include "dex/References.h"
#include "dex/TypeNames.h"
#include "session/AppSession.h"
#include "session/DexLookup.h"
#include "session/NameRules.h"

#include <atomic>
#include <future>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

namespace {

// The dotted name a class shows: the one given, or its file's own.
std::string shownClassName(const Project& project, const std::string& descriptor)
{
    const auto given = project.classNames.find(descriptor);
    return given != project.classNames.end() ? given->second : DescriptorToName(descriptor);
}

template <typename Map, typename Key> std::string shownName(const Map& given, const Key& key, const std::string& own)
{
    const auto found = given.find(key);
    return found != given.end() ? found->second : own;
}

std::optional<std::string> classClash(const AppSession& app, const Project& project)
{
    std::unordered_map<std::string, std::string> byName;
    for (const auto& [descriptor, given] : project.classNames) {
        (void)given;
        byName.emplace(shownClassName(project, descriptor), descriptor);
    }
    for (size_t d = 0; d < app.dexCount(); ++d) {
        const DexModel& model = app.dex(d).model();
        for (const ClassEntry& entry : model.classes) {
            const std::string* descriptor = TypeDescriptor(model, entry.class_idx);
            if (!descriptor)
                continue;
            const auto other = byName.find(shownClassName(project, *descriptor));
            if (other != byName.end() && other->second != *descriptor)
                return "classes " + other->second + " and " + *descriptor + " would both be named " + other->first;
        }
    }
    return std::nullopt;
}

// Two methods of one class with one name and the same parameter types, or two
// fields with one name, that the file itself tells apart: a file may well
// hold two such (a bridge method beside the method it bridges to, fields of
// one name and two types), and keeping them is no clash.
// The part of a method's type up to its closing parenthesis, as a view.
std::string_view parametersView(const std::string& methodType)
{
    const size_t close = methodType.find(')');
    return close == std::string::npos ? std::string_view(methodType) : std::string_view(methodType).substr(0, close + 1);
}

struct NameAndParameters {
    std::string_view name, parameters;
    bool operator==(const NameAndParameters& other) const
    {
        return name == other.name && parameters == other.parameters;
    }
};

struct NameAndParametersHash {
    size_t operator()(const NameAndParameters& key) const
    {
        const std::hash<std::string_view> hash;
        return hash(key.name) * 31 + hash(key.parameters);
    }
};

template <typename Map> const std::string& shownMemberName(const Map& given, const MemberKey& key)
{
    const auto found = given.find(key);
    return found != given.end() ? found->second : key.name;
}

std::optional<std::string> methodClash(const DefinedClass& owner, const Project& project)
{
    std::unordered_map<NameAndParameters, const MemberKey*, NameAndParametersHash> methods;
    for (const MemberKey& method : owner.methods()) {
        const std::string& name = shownMemberName(project.methodNames, method);
        const auto [at, fresh] = methods.emplace(NameAndParameters{name, parametersView(method.type)}, &method);
        if (!fresh && at->second->name != method.name)
            return at->second->owner + " would have two methods " + name + std::string(at->first.parameters);
    }
    return std::nullopt;
}

std::optional<std::string> fieldClash(const DefinedClass& owner, const Project& project)
{
    std::unordered_map<std::string_view, const MemberKey*> fields;
    for (const MemberKey& field : owner.fields()) {
        const std::string& name = shownMemberName(project.fieldNames, field);
        const auto [at, fresh] = fields.emplace(name, &field);
        if (!fresh && at->second->name != field.name)
            return field.owner + " would have two fields named " + name;
    }
    return std::nullopt;
}

// A method matches by name and parameter types (an override may narrow its
// return type); a field by name and type.
bool membersMatch(const MemberKey& declared, const MemberKey& key)
{
    const bool isMethod = !key.type.empty() && key.type.front() == '(';
    return isMethod ? ParametersOf(declared.type) == ParametersOf(key.type) : declared.type == key.type;
}

// The declaration a member reference resolves to: its own class's, or the
// nearest superclass's or interface's that the app defines. Nothing when no
// class of the app declares it.
template <typename MembersOf>
std::optional<MemberKey> declarationOf(const ClassHierarchy& hierarchy, const MemberKey& key, MembersOf membersOf)
{
    std::set<std::string_view> seen;
    std::vector<std::string_view> pending{key.owner};
    for (size_t next = 0; next < pending.size(); ++next) {
        const DefinedClass* defined = hierarchy.Find(pending[next]);
        if (!defined || !seen.insert(pending[next]).second)
            continue;
        for (const MemberKey& member : membersOf(*defined)) {
            if (member.name == key.name && membersMatch(member, key))
                return member;
        }
        pending.insert(pending.end(), defined->supertypes.begin(), defined->supertypes.end());
    }
    return std::nullopt;
}


std::optional<MemberKey> methodDeclaration(const AppSession& app, const MemberKey& method)
{
    return declarationOf(app.hierarchy(), method, [](const DefinedClass& c) -> const std::vector<MemberKey>& {
        return c.methods();
    });
}

std::optional<MemberKey> fieldDeclaration(const AppSession& app, const MemberKey& field)
{
    return declarationOf(app.hierarchy(), field, [](const DefinedClass& c) -> const std::vector<MemberKey>& {
        return c.fields();
    });
}

Error notDeclared(const MemberKey& key)
{
    return Error{key.owner + "->" + key.name + " is declared outside this app (framework or library code)"};
}

// The project with key given name, or the given name taken back when name is
// empty or the file's own.
template <typename Map, typename Key>
void setName(Map& names, const Key& key, const std::string& name, const std::string& own)
{
    if (name.empty() || name == own)
        names.erase(key);
    else
        names[key] = name;
}

Expected<Project> checked(const AppSession& app, Project project)
{
    if (std::optional<std::string> clash = NameClash(app, project))
        return Error{*clash};
    return project;
}

} // namespace

std::optional<std::string> NameClash(const AppSession& app, const Project& project)
{
    return NameClash(app, app.hierarchy(), project);
}

std::optional<std::string> NameClash(const AppSession& app, const ClassHierarchy& classes, const Project& project)
{
    if (std::optional<std::string> clash = classClash(app, project))
        return clash;
    // The maps are in owner order: each class is looked at once for each.
    const auto check = [&](const std::map<MemberKey, std::string>& names, auto clashIn) -> std::optional<std::string> {
        const std::string* last = nullptr;
        for (const auto& [key, name] : names) {
            if (last && *last == key.owner)
                continue;
            last = &key.owner;
            if (const DefinedClass* defined = classes.Find(key.owner)) {
                if (std::optional<std::string> clash = clashIn(*defined, project))
                    return clash;
            }
        }
        return std::nullopt;
    };
    if (std::optional<std::string> clash = check(project.methodNames, methodClash))
        return clash;
    if (std::optional<std::string> clash = check(project.fieldNames, fieldClash))
        return clash;
    return std::nullopt;
}

Expected<Project> RenameClass(const AppSession& app, const Project& project, const std::string& descriptor,
                              const std::string& name)
{
    if (!app.hierarchy().Find(descriptor))
        return Error{descriptor + " is not defined in this app"};
    if (!name.empty()) {
        if (std::optional<std::string> why = WhyNotClassName(name))
            return Error{*why};
    }
    Project renamed = project;
    setName(renamed.classNames, descriptor, name, DescriptorToName(descriptor));
    return checked(app, std::move(renamed));
}

Expected<Project> RenameMethod(const AppSession& app, const Project& project, const MemberKey& method,
                               const std::string& name)
{
    if (method.name == "<init>" || method.name == "<clinit>")
        return Error{"constructors and class initialisers keep their names"};
    const std::optional<MemberKey> declared = methodDeclaration(app, method);
    if (!declared)
        return notDeclared(method);
    if (!name.empty()) {
        if (std::optional<std::string> why = WhyNotMemberName(name))
            return Error{*why};
    }
    Project renamed = project;
    for (const MemberKey& member : app.hierarchy().OverrideFamily(*declared))
        setName(renamed.methodNames, member, name, member.name);
    return checked(app, std::move(renamed));
}

Expected<Project> RenameField(const AppSession& app, const Project& project, const MemberKey& field,
                              const std::string& name)
{
    const std::optional<MemberKey> declared = fieldDeclaration(app, field);
    if (!declared)
        return notDeclared(field);
    if (!name.empty()) {
        if (std::optional<std::string> why = WhyNotMemberName(name))
            return Error{*why};
    }
    Project renamed = project;
    setName(renamed.fieldNames, *declared, name, declared->name);
    return checked(app, std::move(renamed));
}

Expected<Project> RenameParameter(const AppSession& app, const Project& project, const ParameterKey& parameter,
                                  const std::string& name)
{
    if (!methodDeclaration(app, parameter.method))
        return notDeclared(parameter.method);
    if (!name.empty()) {
        if (std::optional<std::string> why = WhyNotMemberName(name))
            return Error{*why};
    }
    Project renamed = project;
    setName(renamed.parameterNames, parameter, name, std::string());
    return renamed;
}

Expected<Project> RenameLocal(const AppSession& app, const Project& project, const LocalKey& local,
                              const std::string& name)
{
    if (!methodDeclaration(app, local.method))
        return notDeclared(local.method);
    if (!name.empty()) {
        if (std::optional<std::string> why = WhyNotMemberName(name))
            return Error{*why};
    }
    Project renamed = project;
    setName(renamed.localNames, local, name, std::string());
    return renamed;
}

namespace {

// The names a project gives, told to one DEX file's names. A call made
// through a class that inherits the method (or a field read through one)
// names the declaration's name too.
// A member as the file holds its parts: an id is looked up by these without
// making its key.
struct MemberView {
    std::string_view owner, name, type;
    bool operator==(const MemberView& other) const
    {
        return owner == other.owner && name == other.name && type == other.type;
    }
};

struct MemberViewHash {
    size_t operator()(const MemberView& key) const
    {
        const std::hash<std::string_view> hash;
        return (hash(key.owner) * 31 + hash(key.name)) * 31 + hash(key.type);
    }
};

// The member names a project gives, found by the member's parts, and the
// names that have a rename somewhere, as the file holds them.
struct RenamedNames {
    using Given = std::unordered_map<MemberView, const std::string*, MemberViewHash>;

    explicit RenamedNames(const Project& project)
    {
        index(project.methodNames, methods, methodNames);
        index(project.fieldNames, fields, fieldNames);
    }

    static void index(const std::map<MemberKey, std::string>& names, Given& given,
                      std::unordered_set<std::string_view>& renamed)
    {
        given.reserve(names.size());
        for (const auto& [key, name] : names) {
            given.emplace(MemberView{key.owner, key.name, key.type}, &name);
            renamed.insert(key.name);
        }
    }

    Given methods, fields;
    std::unordered_set<std::string_view> methodNames, fieldNames;
};

// Ids named as the project names them are told at once; an id that may
// inherit its name from a declaration above is looked up through the class
// hierarchy, which another thread makes meanwhile: those wait for it.
class NameTeller {
public:
    NameTeller(const AppSession& app, size_t dex, const Project& project, const RenamedNames& renamed,
               std::shared_future<void> hierarchyMade)
        : app(app), model(app.dex(dex).model()), lookup(model), project(project), renamed(renamed),
          hierarchyMade(std::move(hierarchyMade))
    {
    }

    void TellAll(Names& told)
    {
        Names::ClassNaming classes;
        for (const auto& [descriptor, name] : project.classNames) {
            if (const std::optional<uint32_t> type = lookup.Type(descriptor))
                classes.emplace_back(*type, Utf8ToMutf8(name));
        }
        told.SetClassNames(std::move(classes));
        const std::vector<uint32_t> methodsInherited = TellMethods(told);
        const std::vector<uint32_t> fieldsInherited = TellFields(told);
        for (const auto& [parameter, name] : project.parameterNames) {
            if (const std::optional<uint32_t> method = lookup.Method(parameter.method))
                told.SetParameterName(*method, parameter.index, Utf8ToMutf8(name));
        }
        for (const auto& [local, name] : project.localNames) {
            if (const std::optional<uint32_t> method = lookup.Method(local.method))
                told.SetLocalName(*method, local.reg, local.start, Utf8ToMutf8(name));
        }
        // Ids are left to look up only when members are named, and then the
        // hierarchy is being made.
        if (methodsInherited.empty() && fieldsInherited.empty())
            return;
        hierarchyMade.wait();
        TellInherited(told, methodsInherited, renamed.methods, methodDeclaration, &Names::SetMethodName,
                      [this](uint32_t m) { return lookup.MethodKey(m); });
        TellInherited(told, fieldsInherited, renamed.fields, fieldDeclaration, &Names::SetFieldName,
                      [this](uint32_t f) { return lookup.FieldKey(f); });
    }

private:
    // Only ids whose name has a rename somewhere are looked at; the parts
    // are compared as the file holds them. The ids not named as they are
    // referred to are returned, to be looked up through their declarations.
    std::vector<uint32_t> TellMethods(Names& told)
    {
        std::vector<uint32_t> inherited;
        std::string type;
        for (uint32_t m = 0; m < model.methods.size() && !renamed.methodNames.empty(); ++m) {
            const MethodEntry& method = model.methods[m];
            const std::string* name = stringAt(method.name_idx);
            const std::string* owner = TypeDescriptor(model, method.class_idx);
            type.clear();
            if (!name || !owner || !renamed.methodNames.count(*name)
                || !AppendProtoDescriptor(model, method.proto_idx, type))
                continue;
            if (const auto given = renamed.methods.find(MemberView{*owner, *name, type});
                given != renamed.methods.end())
                told.SetMethodName(m, Utf8ToMutf8(*given->second));
            else
                inherited.push_back(m);
        }
        return inherited;
    }

    std::vector<uint32_t> TellFields(Names& told)
    {
        std::vector<uint32_t> inherited;
        for (uint32_t f = 0; f < model.fields.size() && !renamed.fieldNames.empty(); ++f) {
            const FieldEntry& field = model.fields[f];
            const std::string* name = stringAt(field.name_idx);
            const std::string* owner = TypeDescriptor(model, field.class_idx);
            const std::string* type = TypeDescriptor(model, field.type_idx);
            if (!name || !owner || !type || !renamed.fieldNames.count(*name))
                continue;
            if (const auto given = renamed.fields.find(MemberView{*owner, *name, *type}); given != renamed.fields.end())
                told.SetFieldName(f, Utf8ToMutf8(*given->second));
            else
                inherited.push_back(f);
        }
        return inherited;
    }

    // The name given to the declaration each id resolves to, where one was.
    template <typename Declaration, typename KeyOf>
    void TellInherited(Names& told, const std::vector<uint32_t>& ids, const RenamedNames::Given& given,
                       Declaration declarationOf, void (Names::*tell)(uint32_t, std::string), KeyOf keyOf) const
    {
        for (const uint32_t id : ids) {
            const std::optional<MemberKey> key = keyOf(id);
            const std::optional<MemberKey> declaration = key ? declarationOf(app, *key) : std::nullopt;
            if (!declaration)
                continue;
            const auto found = given.find(MemberView{declaration->owner, declaration->name, declaration->type});
            if (found != given.end())
                (told.*tell)(id, Utf8ToMutf8(*found->second));
        }
    }

    const std::string* stringAt(uint32_t index) const
    {
        return index < model.strings.size() ? &model.strings[index].data : nullptr;
    }

    const AppSession& app;
    const DexModel& model;
    DexLookup lookup;
    const Project& project;
    const RenamedNames& renamed;
    std::shared_future<void> hierarchyMade;
};

} // namespace

void ApplyNames(AppSession& app, const Project& project, NamesShown shown)
{
    // Members named are looked for through the class hierarchy, which a
    // thread makes (when it is not made yet) while the names are told.
    std::shared_future<void> hierarchyMade;
    if (shown == NamesShown::Given && (!project.methodNames.empty() || !project.fieldNames.empty()))
        hierarchyMade = std::async(std::launch::async, [&app] { app.hierarchy(); }).share();
    const RenamedNames renamed(project);
    // Each DEX file's names are its own: the files are named side by side.
    std::atomic<size_t> next{0};
    RunOnThreads(std::min(app.dexCount(), CoreCount()), [&](bool) {
        for (size_t d; (d = next.fetch_add(1)) < app.dexCount();) {
            Names& told = app.names(d);
            told.ForgetTold();
            if (shown == NamesShown::Given)
                NameTeller(app, d, project, renamed, hierarchyMade).TellAll(told);
        }
    });
    if (hierarchyMade.valid())
        hierarchyMade.wait();
}

} // namespace corvane
