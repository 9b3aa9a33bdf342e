/*
 * Finds what can be renamed at a listing row or for an id, words it for display, and passes a new
 * name to the function for its kind. Ids are turned into descriptors and member keys first,
 * because the project's names are looked up by those and an id means something only within its own
 * DEX file. A name shown is the project's where it gives one, else the file's own for a class or
 * member. The project passed in is left as it was: a rename returns another one or an error.
 */
#include "session/Renamables.h"

#include "dex/TypeNames.h"
#include "session/AppSession.h"
#include "session/DexLookup.h"
#include "session/Renaming.h"

#include <algorithm>

namespace corvane {

namespace {

// The descriptors of a method type's parameters, "(I[Lx;)V" -> "I", "[Lx;".
std::vector<std::string> parameterDescriptors(const std::string& methodType)
{
    std::vector<std::string> parameters;
    // A type that does not start with a parenthesis puts at past the end, so the loop never runs
    // and the result is empty.
    size_t at = methodType.empty() || methodType[0] != '(' ? methodType.size() : 1;
    while (at < methodType.size() && methodType[at] != ')') {
        // end moves to the last character of one descriptor. In "(I[Lx;)V" the second starts at 2;
        // end passes the bracket to 3, then finds the semicolon at 5, so four characters are taken
        // and at becomes 6, the closing parenthesis.
        size_t end = at;
        while (end < methodType.size() && methodType[end] == '[')
            ++end;
        if (end < methodType.size() && methodType[end] == 'L')
            end = methodType.find(';', end);
        // A type cut short, such as "(ILx" with no semicolon, ends the loop here; the parameters
        // before it are kept.
        if (end == std::string::npos || end >= methodType.size())
            break;
        parameters.push_back(methodType.substr(at, end + 1 - at));
        at = end + 1;
    }
    return parameters;
}

std::string shownClass(const Project& project, const std::string& descriptor)
{
    const auto given = project.classNames.find(descriptor);
    return given != project.classNames.end() ? given->second : DescriptorToName(descriptor);
}

// Without own, a key that has no given name yields an empty string, which is how unnamed
// parameters and locals are told apart.
template <typename Map, typename Key> std::string given(const Map& names, const Key& key, std::string own = {})
{
    const auto found = names.find(key);
    return found != names.end() ? found->second : own;
}

// "com.x.Payment.charge(int, java.lang.String)"
std::string methodText(const Project& project, const MemberKey& method)
{
    std::string text = shownClass(project, method.owner) + '.' + given(project.methodNames, method, method.name) + '(';
    const std::vector<std::string> parameters = parameterDescriptors(method.type);
    for (size_t k = 0; k < parameters.size(); ++k)
        text += (k ? ", " : "") + shownClass(project, parameters[k]);
    return text + ')';
}

// The first find keeps its place, so the order in which the callers add things is the order of the
// result.
void addOnce(std::vector<Renamable>& found, Renamable what)
{
    if (std::find(found.begin(), found.end(), what) == found.end())
        found.push_back(std::move(what));
}

std::optional<Renamable> renamableOf(const DexModel& model, Target target)
{
    if (target.kind == TargetKind::Type) {
        const std::string* descriptor = target.index < model.types.size() ? TypeDescriptor(model, target.index)
                                                                          : nullptr;
        if (!descriptor)
            return std::nullopt;
        // An array stands for its element class: "[[Lx;" has its first other character at 2 and
        // gives "Lx;". "[I" leads to a primitive type, which has no name to change.
        const size_t element = descriptor->find_first_not_of('[');
        if (element == std::string::npos || (*descriptor)[element] != 'L')
            return std::nullopt;
        Renamable what;
        what.classDescriptor = descriptor->substr(element);
        return what;
    }
    const std::optional<MemberKey> key = MemberKeyOf(model, target);
    if (!key)
        return std::nullopt;
    Renamable what;
    // Whatever is not a method becomes a field, which relies on MemberKeyOf having given no key
    // for other kinds.
    what.kind = target.kind == TargetKind::Method ? Renamable::Kind::Method : Renamable::Kind::Field;
    what.member = *key;
    return what;
}

template <typename Entries>
void addTargetsOfRow(const DexModel& model, const Entries& entries, uint32_t row, std::vector<Renamable>& found)
{
    for (const RowTargetEntry& entry : entries) {
        if (entry.row != row)
            continue;
        if (std::optional<Renamable> what = renamableOf(model, entry.target))
            addOnce(found, std::move(*what));
    }
}

} // namespace

std::vector<Renamable> RenamablesAtRow(const AppSession& app, ClassRef shown, const ClassRows& rows, uint32_t row)
{
    if (shown.dex >= app.dexCount())
        return {};
    const DexModel& model = app.dex(shown.dex).model();
    std::vector<Renamable> found;
    // Definitions go in first: the test for a method head below looks at the front of found.
    addTargetsOfRow(model, rows.definitions, row, found);
    if (rows.role(row) == RowRole::MethodHead && !found.empty() && found.front().kind == Renamable::Kind::Method) {
        // This has to be a copy: push_back below may move the elements of found, and a reference
        // to its front would then dangle.
        const MemberKey method = found.front().member;
        const size_t count = parameterDescriptors(method.type).size();
        // k counts parameters, not registers: (JI)V gives 0 and 1, although the long takes two
        // registers. No search for repeats is needed, as each k differs.
        for (uint32_t k = 0; k < count; ++k)
            found.push_back({Renamable::Kind::Parameter, {}, method, k, 0});
    }
    for (const LocalMention& local : rows.locals) {
        const std::optional<uint32_t> method = local.row == row ? rows.MethodAt(row) : std::nullopt;
        const std::optional<MemberKey> key = method ? MemberKeyOf(model, {TargetKind::Method, *method}) : std::nullopt;
        // The register alone would not do as a key, since one register can hold several locals in
        // turn; the start address tells them apart.
        if (key)
            found.push_back({Renamable::Kind::Local, {}, *key, local.reg, local.start});
    }
    // What the row merely names comes last, and what is already in found is not added again.
    addTargetsOfRow(model, rows.uses, row, found);
    addTargetsOfRow(model, rows.catches, row, found);
    addTargetsOfRow(model, rows.mentions, row, found);
    return found;
}

std::optional<Renamable> RenamableOf(const AppSession& app, size_t dex, Target target)
{
    return dex < app.dexCount() ? renamableOf(app.dex(dex).model(), target) : std::nullopt;
}

std::string ShownName(const Project& project, const Renamable& what)
{
    switch (what.kind) {
    case Renamable::Kind::Class: return shownClass(project, what.classDescriptor);
    case Renamable::Kind::Method: return given(project.methodNames, what.member, what.member.name);
    case Renamable::Kind::Field: return given(project.fieldNames, what.member, what.member.name);
    case Renamable::Kind::Parameter: return given(project.parameterNames, ParameterKey{what.member, what.index});
    case Renamable::Kind::Local: return given(project.localNames, LocalKey{what.member, what.index, what.start});
    }
    return {};
}

std::string Describe(const Project& project, const Renamable& what)
{
    switch (what.kind) {
    case Renamable::Kind::Class: return "class " + shownClass(project, what.classDescriptor);
    case Renamable::Kind::Method: return "method " + methodText(project, what.member);
    case Renamable::Kind::Field:
        return "field " + shownClass(project, what.member.owner) + '.'
            + given(project.fieldNames, what.member, what.member.name);
    case Renamable::Kind::Parameter:
        // The index counts from 0 and the text from 1, so index 1 reads "parameter 2". A local's
        // register is shown unshifted, as v0 is a real register.
        return "parameter " + std::to_string(what.index + 1) + " of " + methodText(project, what.member);
    case Renamable::Kind::Local:
        return "local in v" + std::to_string(what.index) + " of " + methodText(project, what.member);
    }
    return {};
}

Expected<Project> Rename(const AppSession& app, const Project& project, const Renamable& what, const std::string& name)
{
    switch (what.kind) {
    case Renamable::Kind::Class: {
        const std::string shown = shownClass(project, what.classDescriptor);
        const size_t packageEnd = shown.rfind('.');
        // The package kept is that of the name shown now, not the file's: with "com.x.Payment"
        // shown, "Charge" becomes "com.x.Charge". A name with a dot replaces the whole. An empty
        // name must go through unchanged, because RenameClass takes it as the wish to drop the
        // given name; with a package put before it, it would be refused or misread.
        const bool keepsPackage = !name.empty() && name.find('.') == std::string::npos && packageEnd != std::string::npos;
        return RenameClass(app, project, what.classDescriptor, keepsPackage ? shown.substr(0, packageEnd + 1) + name : name);
    }
    case Renamable::Kind::Method: return RenameMethod(app, project, what.member, name);
    case Renamable::Kind::Field: return RenameField(app, project, what.member, name);
    case Renamable::Kind::Parameter: return RenameParameter(app, project, {what.member, what.index}, name);
    case Renamable::Kind::Local: return RenameLocal(app, project, {what.member, what.index, what.start}, name);
    }
    return Error{"nothing to rename"};
}

} // namespace corvane
