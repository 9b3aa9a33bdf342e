// Renames a user gives, checked and spread. A name must be one the listings
// can show (session/NameRules.h); a method's new name goes to its whole
// override family; no two members of one class and no two classes may end up
// with one name. What a project says is then told to the names of every DEX
// file of the app, a method's name also to the calls made through classes
// that inherit it.
#pragma once

#include "base/Expected.h"
#include "session/Project.h"

#include <string>

namespace corvane {

class AppSession;
class ClassHierarchy;

// Each gives the project with the rename made, or why it cannot be. An empty
// name, or the file's own, takes the rename back.
Expected<Project> RenameClass(const AppSession& app, const Project& project, const std::string& descriptor,
                              const std::string& name);
Expected<Project> RenameMethod(const AppSession& app, const Project& project, const MemberKey& method,
                               const std::string& name);
Expected<Project> RenameField(const AppSession& app, const Project& project, const MemberKey& field,
                              const std::string& name);
Expected<Project> RenameParameter(const AppSession& app, const Project& project, const ParameterKey& parameter,
                                  const std::string& name);
Expected<Project> RenameLocal(const AppSession& app, const Project& project, const LocalKey& local,
                              const std::string& name);

// Why the project's names cannot all stand together in the app (two classes
// or two members of a class with one name); nothing when they can.
std::optional<std::string> NameClash(const AppSession& app, const Project& project);
// The same, asking classes (the app's hierarchy, or one of a thread's own)
// rather than the app's; reads nothing of the app but its DEX files.
std::optional<std::string> NameClash(const AppSession& app, const ClassHierarchy& classes, const Project& project);

// Whether the names shown are those the user gave or the file's own.
enum class NamesShown { Given, Original };

// Tells every DEX file's names what the project says, in place of what they
// were told before; with NamesShown::Original, the file's own names again.
void ApplyNames(AppSession& app, const Project& project, NamesShown shown = NamesShown::Given);

} // namespace corvane
