// What a user can rename from where they stand: a class, a method, a field,
// a parameter of a method or a local of one, keyed as a project keys it.
// A listing row offers what it defines or starts (a class line its class, a
// method's head the method and its parameters, a local's row the local) and
// the classes and members it names; a tree item or a table row what it stands
// for.
#pragma once

#include "base/Expected.h"
#include "refs/AppReferences.h"
#include "session/Project.h"
#include "translator/ListingRows.h"

#include <string>
#include <vector>

namespace corvane {

class AppSession;

struct Renamable {
    enum class Kind : uint8_t { Class, Method, Field, Parameter, Local };
    Kind kind = Kind::Class;
    std::string classDescriptor;  // of a class
    MemberKey member;             // a method or field; the method of a parameter or local
    uint32_t index = 0;           // a parameter's place; a local's register
    uint32_t start = 0;           // a local's start address, in code units

    bool operator==(const Renamable& other) const
    {
        return kind == other.kind && classDescriptor == other.classDescriptor && member == other.member
            && index == other.index && start == other.start;
    }
};

// What row of the listing of the class shown (with these rows) offers, what it
// defines first; no more than one of each.
std::vector<Renamable> RenamablesAtRow(const AppSession& app, ClassRef shown, const ClassRows& rows, uint32_t row);
// What an id of DEX file dex stands for: a class (an array's element class),
// a method or a field; nothing for a string, a primitive type or a damaged id.
std::optional<Renamable> RenamableOf(const AppSession& app, size_t dex, Target target);

// The name it shows under project, as a person types it: "com.x.Payment",
// "charge"; empty for a parameter or a local the project names nothing.
std::string ShownName(const Project& project, const Renamable& what);
// How it reads in a question or a menu: "class com.x.Payment", "method
// com.x.Payment.charge(int)", "parameter 2 of ...", "local in v3 of ...".
std::string Describe(const Project& project, const Renamable& what);

// The project with it renamed (see session/Renaming.h). A class's name
// without a dot keeps its package.
Expected<Project> Rename(const AppSession& app, const Project& project, const Renamable& what,
                         const std::string& name);

} // namespace corvane
