// What a user records about an app: the names they give its classes,
// members, parameters and locals, their comments and their bookmarks. Every
// note is keyed by what it is about in the file (descriptors, names, types,
// code addresses), never by display text or row numbers, so that it outlives
// a reload, a rename of something else, and mostly a new release.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace corvane {

// A method or a field by its class's descriptor, its name in the file and its
// type: "(ILjava/lang/String;)V" for a method, "I" for a field.
struct MemberKey {
    std::string owner;
    std::string name;
    std::string type;

    bool operator<(const MemberKey& other) const
    {
        return std::tie(owner, name, type) < std::tie(other.owner, other.name, other.type);
    }
    bool operator==(const MemberKey& other) const
    {
        return std::tie(owner, name, type) == std::tie(other.owner, other.name, other.type);
    }
};

// A parameter of a method by its place; a local by its register and the code
// address it starts at.
struct ParameterKey {
    MemberKey method;
    uint32_t index = 0;
    bool operator<(const ParameterKey& other) const
    {
        return std::tie(method, index) < std::tie(other.method, other.index);
    }
    bool operator==(const ParameterKey& other) const { return method == other.method && index == other.index; }
};

struct LocalKey {
    MemberKey method;
    uint32_t reg = 0;
    uint32_t start = 0;
    bool operator<(const LocalKey& other) const
    {
        return std::tie(method, reg, start) < std::tie(other.method, other.reg, other.start);
    }
    bool operator==(const LocalKey& other) const
    {
        return method == other.method && reg == other.reg && start == other.start;
    }
};

// Where a comment or a bookmark stands: a class line, a field or method
// head, or an instruction of a method by its code address (in code units).
struct Anchor {
    enum class Kind : uint8_t { ClassLine, Field, MethodHead, Code };
    Kind kind = Kind::ClassLine;
    std::string classDescriptor;
    MemberKey member;  // of a field or method head, or the method of an instruction
    uint32_t address = 0;

    bool operator<(const Anchor& other) const
    {
        return std::tie(kind, classDescriptor, member, address)
            < std::tie(other.kind, other.classDescriptor, other.member, other.address);
    }
    bool operator==(const Anchor& other) const
    {
        return std::tie(kind, classDescriptor, member, address)
            == std::tie(other.kind, other.classDescriptor, other.member, other.address);
    }
};

struct Project {
    std::map<std::string, std::string> classNames;  // descriptor -> dotted name, "com.x.Payment"
    std::map<MemberKey, std::string> methodNames;
    std::map<MemberKey, std::string> fieldNames;
    std::map<ParameterKey, std::string> parameterNames;
    std::map<LocalKey, std::string> localNames;
    std::map<Anchor, std::string> comments;
    std::set<Anchor> bookmarks;

    // Whether it gives any name: a class, member, parameter or local one.
    bool givesNames() const
    {
        return !classNames.empty() || !methodNames.empty() || !fieldNames.empty() || !parameterNames.empty()
            || !localNames.empty();
    }
    bool empty() const
    {
        return classNames.empty() && methodNames.empty() && fieldNames.empty() && parameterNames.empty()
            && localNames.empty() && comments.empty() && bookmarks.empty();
    }
    bool operator==(const Project& other) const
    {
        return classNames == other.classNames && methodNames == other.methodNames && fieldNames == other.fieldNames
            && parameterNames == other.parameterNames && localNames == other.localNames
            && comments == other.comments && bookmarks == other.bookmarks;
    }
};

} // namespace corvane
