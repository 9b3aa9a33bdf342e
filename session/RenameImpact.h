// Which listings a change of names touches: the classes whose listings show a
// class, a member, a parameter or a local whose name is not what it was.
// Found through what every row names, uses, defines and mentions, so that a
// rename rewrites those listings and no others.
#pragma once

#include "refs/AppReferences.h"
#include "session/Project.h"

#include <vector>

namespace corvane {

class AppSession;

// The classes, in DEX and class order, whose listings show a name that
// before and after give differently. The app's rows must be indexed.
std::vector<ClassRef> ClassesShowingChangedNames(const AppSession& app, const Project& before, const Project& after);

} // namespace corvane
