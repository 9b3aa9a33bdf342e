#include "session/Renaming.h"

#include "base/Utf.h"
#include "dex/TypeNames.h"
#include "session/AppSession.h"
#include "session/DexLookup.h"
#include "session/NameRules.h"

#include <set>
#include <unordered_map>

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
std::optional<std::string> memberClash(const DefinedClass& owner, const Project& project)
{
    std::map<std::pair<std::string, std::string>, const MemberKey*> methods;
    for (const MemberKey& method : owner.methods) {
        const std::string name = shownName(project.methodNames, method, method.name);
        const auto [at, fresh] = methods.emplace(std::pair(name, ParametersOf(method.type)), &method);
        if (!fresh && at->second->name != method.name)
            return at->second->owner + " would have two methods " + name + at->first.second;
    }
    std::map<std::string, const MemberKey*> fields;
    for (const MemberKey& field : owner.fields) {
        const std::string name = shownName(project.fieldNames, field, field.name);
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
    std::set<std::string> seen;
    std::vector<std::string> pending{key.owner};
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
        return c.methods;
    });
}

std::optional<MemberKey> fieldDeclaration(const AppSession& app, const MemberKey& field)
{
    return declarationOf(app.hierarchy(), field, [](const DefinedClass& c) -> const std::vector<MemberKey>& {
        return c.fields;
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
    if (std::optional<std::string> clash = classClash(app, project))
        return clash;
    std::set<std::string> owners;
    for (const auto& [key, name] : project.methodNames)
        owners.insert(key.owner);
    for (const auto& [key, name] : project.fieldNames)
        owners.insert(key.owner);
    for (const std::string& owner : owners) {
        if (const DefinedClass* defined = app.hierarchy().Find(owner)) {
            if (std::optional<std::string> clash = memberClash(*defined, project))
                return clash;
        }
    }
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
class NameTeller {
public:
    NameTeller(const AppSession& app, size_t dex, const Project& project)
        : app(app), model(app.dex(dex).model()), lookup(model), project(project)
    {
    }

    void TellAll(Names& told)
    {
        for (const auto& [descriptor, name] : project.classNames) {
            if (const std::optional<uint32_t> type = lookup.Type(descriptor))
                told.SetClassName(*type, Utf8ToMutf8(name));
        }
        TellMembers(told);
        for (const auto& [parameter, name] : project.parameterNames) {
            if (const std::optional<uint32_t> method = lookup.Method(parameter.method))
                told.SetParameterName(*method, parameter.index, Utf8ToMutf8(name));
        }
        for (const auto& [local, name] : project.localNames) {
            if (const std::optional<uint32_t> method = lookup.Method(local.method))
                told.SetLocalName(*method, local.reg, local.start, Utf8ToMutf8(name));
        }
    }

private:
    // Only ids whose name has a rename somewhere are looked up further.
    void TellMembers(Names& told)
    {
        std::set<std::string> renamedMethods, renamedFields;
        for (const auto& [key, name] : project.methodNames)
            renamedMethods.insert(key.name);
        for (const auto& [key, name] : project.fieldNames)
            renamedFields.insert(key.name);
        for (uint32_t m = 0; m < model.methods.size() && !renamedMethods.empty(); ++m) {
            const std::optional<MemberKey> key = lookup.MethodKey(m);
            if (!key || !renamedMethods.count(key->name))
                continue;
            if (const std::string* name = GivenName(project.methodNames, *key, methodDeclaration(app, *key)))
                told.SetMethodName(m, Utf8ToMutf8(*name));
        }
        for (uint32_t f = 0; f < model.fields.size() && !renamedFields.empty(); ++f) {
            const std::optional<MemberKey> key = lookup.FieldKey(f);
            if (!key || !renamedFields.count(key->name))
                continue;
            if (const std::string* name = GivenName(project.fieldNames, *key, fieldDeclaration(app, *key)))
                told.SetFieldName(f, Utf8ToMutf8(*name));
        }
    }

    static const std::string* GivenName(const std::map<MemberKey, std::string>& given, const MemberKey& key,
                                        const std::optional<MemberKey>& declaration)
    {
        auto found = given.find(key);
        if (found == given.end() && declaration)
            found = given.find(*declaration);
        return found == given.end() ? nullptr : &found->second;
    }

    const AppSession& app;
    const DexModel& model;
    DexLookup lookup;
    const Project& project;
};

} // namespace

void ApplyNames(AppSession& app, const Project& project, NamesShown shown)
{
    for (size_t d = 0; d < app.dexCount(); ++d) {
        Names& told = app.names(d);
        told.ForgetTold();
        if (shown == NamesShown::Given)
            NameTeller(app, d, project).TellAll(told);
    }
}

} // namespace corvane
