#include "session/Mapping.h"

#include "base/Utf.h"
#include "session/AppSession.h"
#include "session/Renaming.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace corvane {

namespace {

constexpr size_t kProblemsNamed = 5;
constexpr size_t kLinesBetweenChecks = 4096;

struct MappedMember {
    std::string type;        // a field's type, or a method's return type, in Java
    std::string original;
    std::string parameters;  // a method's, in Java, comma-separated; none for a field
    std::string obfuscated;
    bool isMethod = false;
};

struct MappedClass {
    std::string original;
    std::string obfuscated;
    std::vector<MappedMember> members;
};

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "a:b:" before a method, as R8 writes the lines of its code.
std::string_view withoutLineRange(std::string_view text)
{
    size_t at = 0;
    for (int colon = 0; colon < 2; ++colon) {
        const size_t digits = text.find_first_not_of("0123456789", at);
        if (digits == at || digits == std::string_view::npos || text[digits] != ':')
            return text;
        at = digits + 1;
    }
    return text.substr(at);
}

std::optional<MappedMember> memberLine(std::string_view line)
{
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string_view::npos)
        return std::nullopt;
    MappedMember member;
    member.obfuscated = std::string(trimmed(line.substr(arrow + 4)));
    const std::string_view left = withoutLineRange(trimmed(line.substr(0, arrow)));
    const size_t space = left.find(' ');
    if (space == std::string_view::npos || member.obfuscated.empty())
        return std::nullopt;
    member.type = std::string(left.substr(0, space));
    const std::string_view rest = left.substr(space + 1);
    const size_t open = rest.find('(');
    if (open == std::string_view::npos) {
        member.original = std::string(rest);
        return member.original.empty() ? std::nullopt : std::optional(member);
    }
    const size_t close = rest.find(')', open);
    if (close == std::string_view::npos || open == 0)
        return std::nullopt;
    member.isMethod = true;
    member.original = std::string(rest.substr(0, open));
    member.parameters = std::string(rest.substr(open + 1, close - open - 1));
    return member;
}

// Every class with its members; a line of none of the kinds is counted, and
// the inline frames of other methods (qualified names) are left out.
std::vector<MappedClass> readMapping(std::string_view text, MappingImport& result,
                                     const std::function<void(size_t, size_t)>& progress,
                                     const std::atomic<bool>* cancel, bool& cancelled)
{
    std::vector<MappedClass> classes;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size() && !cancelled;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (++lineNumber % kLinesBetweenChecks == 0) {
            cancelled = cancel && cancel->load();
            if (progress)
                progress(start, text.size());
        }
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#')
            continue;
        const bool indented = line.front() == ' ' || line.front() == '\t';
        if (!indented && content.back() == ':' && content.find(" -> ") != std::string_view::npos) {
            const size_t arrow = content.find(" -> ");
            classes.push_back({std::string(content.substr(0, arrow)),
                               std::string(trimmed(content.substr(arrow + 4, content.size() - arrow - 5))), {}});
            continue;
        }
        std::optional<MappedMember> member = indented && !classes.empty() ? memberLine(content) : std::nullopt;
        if (!member) {
            ++result.unparsedLines;
            if (result.firstProblems.size() < kProblemsNamed)
                result.firstProblems.push_back("line " + std::to_string(lineNumber) + " is no mapping line");
            continue;
        }
        if (member->original.find('.') == std::string::npos)
            classes.back().members.push_back(std::move(*member));
    }
    return classes;
}

std::string classDescriptor(const std::string& javaName)
{
    std::string descriptor = "L" + javaName + ";";
    std::replace(descriptor.begin(), descriptor.end(), '.', '/');
    return Utf8ToMutf8(descriptor);
}

// A Java type of the mapping (original class names) as the app's descriptor.
std::string typeDescriptor(std::string javaType, const std::unordered_map<std::string, std::string>& obfuscatedOf)
{
    std::string arrays;
    while (javaType.size() > 2 && javaType.compare(javaType.size() - 2, 2, "[]") == 0) {
        arrays += '[';
        javaType.resize(javaType.size() - 2);
    }
    static const std::map<std::string, std::string> kPrimitives = {
        {"boolean", "Z"}, {"byte", "B"}, {"char", "C"}, {"short", "S"}, {"int", "I"},
        {"long", "J"},    {"float", "F"}, {"double", "D"}, {"void", "V"}};
    if (const auto primitive = kPrimitives.find(javaType); primitive != kPrimitives.end())
        return arrays + primitive->second;
    const auto obfuscated = obfuscatedOf.find(javaType);
    return arrays + classDescriptor(obfuscated != obfuscatedOf.end() ? obfuscated->second : javaType);
}

std::string methodType(const MappedMember& member, const std::unordered_map<std::string, std::string>& obfuscatedOf)
{
    std::string type = "(";
    for (size_t start = 0; start < member.parameters.size();) {
        const size_t comma = std::min(member.parameters.find(',', start), member.parameters.size());
        type += typeDescriptor(std::string(trimmed(std::string_view(member.parameters).substr(start, comma - start))),
                               obfuscatedOf);
        start = comma + 1;
    }
    return type + ")" + typeDescriptor(member.type, obfuscatedOf);
}

class MappingApplier {
public:
    MappingApplier(const AppSession& app, MappingImport& result) : app(app), result(result) {}

    void Apply(const std::vector<MappedClass>& classes)
    {
        for (const MappedClass& mapped : classes)
            obfuscatedOf[mapped.original] = mapped.obfuscated;
        for (const MappedClass& mapped : classes)
            ApplyClass(mapped);
    }

private:
    void ApplyClass(const MappedClass& mapped)
    {
        const std::string descriptor = classDescriptor(mapped.obfuscated);
        const DefinedClass* defined = app.hierarchy().Find(descriptor);
        if (!defined) {
            Missing("class " + mapped.obfuscated);
            return;
        }
        if (mapped.original != mapped.obfuscated)
            result.names.classNames[descriptor] = mapped.original;
        for (const MappedMember& member : mapped.members) {
            const MemberKey key{descriptor, Utf8ToMutf8(member.obfuscated),
                                member.isMethod ? methodType(member, obfuscatedOf) : typeDescriptor(member.type, obfuscatedOf)};
            const std::vector<MemberKey>& declared = member.isMethod ? defined->methods() : defined->fields();
            if (std::find(declared.begin(), declared.end(), key) == declared.end()) {
                Missing(mapped.obfuscated + "." + member.obfuscated);
                continue;
            }
            if (member.original != member.obfuscated)
                (member.isMethod ? result.names.methodNames : result.names.fieldNames)[key] = member.original;
        }
    }

    void Missing(const std::string& what)
    {
        ++result.missingNames;
        if (result.firstProblems.size() < kProblemsNamed)
            result.firstProblems.push_back(what + " is not in this app");
    }

    const AppSession& app;
    MappingImport& result;
    std::unordered_map<std::string, std::string> obfuscatedOf;  // original Java name -> the app's
};

// A descriptor in Java, with the names the project gives.
std::string javaType(const std::string& descriptor, const Project& project)
{
    size_t dimensions = 0;
    while (dimensions < descriptor.size() && descriptor[dimensions] == '[')
        ++dimensions;
    const std::string element = descriptor.substr(dimensions);
    static const std::map<char, const char*> kPrimitives = {{'Z', "boolean"}, {'B', "byte"}, {'C', "char"},
                                                             {'S', "short"},   {'I', "int"},  {'J', "long"},
                                                             {'F', "float"},   {'D', "double"}, {'V', "void"}};
    std::string java;
    if (element.size() == 1 && kPrimitives.count(element[0])) {
        java = kPrimitives.at(element[0]);
    } else if (const auto given = project.classNames.find(element); given != project.classNames.end()) {
        java = given->second;
    } else if (element.size() >= 2 && element.front() == 'L' && element.back() == ';') {
        java = Mutf8ToUtf8(element.substr(1, element.size() - 2));
        std::replace(java.begin(), java.end(), '/', '.');
    } else {
        java = Mutf8ToUtf8(element);
    }
    for (size_t d = 0; d < dimensions; ++d)
        java += "[]";
    return java;
}

std::string javaParameters(const std::string& methodType, const Project& project)
{
    std::string parameters;
    for (size_t at = 1; at < methodType.size() && methodType[at] != ')';) {
        size_t end = at;
        while (end < methodType.size() && methodType[end] == '[')
            ++end;
        end = end < methodType.size() && methodType[end] == 'L' ? methodType.find(';', end) : end;
        if (end == std::string::npos)
            break;
        if (!parameters.empty())
            parameters += ',';
        parameters += javaType(methodType.substr(at, end + 1 - at), project);
        at = end + 1;
    }
    return parameters;
}

} // namespace

Expected<MappingImport> ImportMapping(const AppSession& app, std::string_view text,
                                      const std::function<void(size_t, size_t)>& progress,
                                      const std::atomic<bool>* cancel)
{
    MappingImport result;
    bool cancelled = false;
    const std::vector<MappedClass> classes = readMapping(text, result, progress, cancel, cancelled);
    if (cancelled)
        return Error{"the mapping was not read: cancelled"};
    MappingApplier(app, result).Apply(classes);
    if (std::optional<std::string> clash = NameClash(app, result.names))
        return Error{"the mapping is not applied: " + *clash};
    return result;
}

std::string ExportMapping(const Project& project)
{
    std::map<std::string, std::vector<std::string>> lines;  // by class descriptor
    for (const auto& [descriptor, name] : project.classNames)
        lines[descriptor];
    for (const auto& [key, name] : project.fieldNames)
        lines[key.owner].push_back("    " + javaType(key.type, project) + " " + name + " -> " + Mutf8ToUtf8(key.name));
    for (const auto& [key, name] : project.methodNames) {
        const std::string returned = javaType(key.type.substr(key.type.find(')') + 1), project);
        lines[key.owner].push_back("    " + returned + " " + name + "(" + javaParameters(key.type, project) + ") -> "
                                   + Mutf8ToUtf8(key.name));
    }
    std::string mapping;
    for (const auto& [descriptor, members] : lines) {
        mapping += javaType(descriptor, project) + " -> " + javaType(descriptor, Project{}) + ":\n";
        for (const std::string& member : members)
            mapping += member + "\n";
    }
    return mapping;
}

Project WithMappingNames(const Project& project, const Project& mapping)
{
    Project merged = project;
    for (const auto& [descriptor, name] : mapping.classNames)
        merged.classNames[descriptor] = name;
    for (const auto& [key, name] : mapping.methodNames)
        merged.methodNames[key] = name;
    for (const auto& [key, name] : mapping.fieldNames)
        merged.fieldNames[key] = name;
    return merged;
}

} // namespace corvane
