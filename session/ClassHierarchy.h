// The classes an app defines, by descriptor, with their supertypes, the
// classes that extend or implement them, and the members they declare. A
// class is the one Android runs: the first DEX file's that defines it.
// Renames ask it which methods override one another and which names a
// class's members already have.
#pragma once

#include "session/Project.h"

#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

class AppSession;

// Its members are read from the file at the first question about them:
// most questions (a project's names, a rename) are about a few classes of
// thousands. One thread asks at a time.
class DefinedClass {
public:
    size_t dex = 0;
    uint32_t classIndex = 0;
    // Descriptors as the app's DEX files hold them, which live as long as it.
    std::vector<std::string_view> supertypes;  // the superclass first, then the interfaces
    std::vector<std::string_view> subtypes;    // the app's classes that extend or implement it

    // As its class data lists them.
    const std::vector<MemberKey>& methods() const;
    const std::vector<MemberKey>& fields() const;

private:
    friend class ClassHierarchy;
    enum class Wanted : uint8_t { Fields, Methods };
    void ReadMembers(Wanted wanted) const;

    const AppSession* app = nullptr;
    mutable std::atomic<bool> fieldsRead{false};
    mutable std::atomic<bool> methodsRead{false};
    mutable std::vector<MemberKey> methodKeys;
    mutable std::vector<MemberKey> fieldKeys;
};

class ClassHierarchy {
public:
    explicit ClassHierarchy(const AppSession& app);

    // The class of descriptor, when the app defines it.
    const DefinedClass* Find(std::string_view descriptor) const;
    size_t size() const { return classes.size(); }

    // The methods that one renaming of method renames: the declarations of
    // its name and parameter types above it (superclasses and interfaces, as
    // far as the app defines them) and every override below those, in the
    // app's classes; the method itself first.
    std::vector<MemberKey> OverrideFamily(const MemberKey& method) const;

private:
    // The members of class whose name and parameter types are method's.
    std::vector<MemberKey> SameSignature(const DefinedClass& owner, const MemberKey& method) const;

    std::unordered_map<std::string_view, DefinedClass> classes;  // by descriptor, viewing the app's strings
};

// "(ILjava/lang/String;)" of a method's type "(ILjava/lang/String;)V".
std::string ParametersOf(const std::string& methodType);

} // namespace corvane
