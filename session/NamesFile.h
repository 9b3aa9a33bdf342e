// A file of names for an app, told apart by its content: a project of this
// program (JSON), or an obfuscation mapping (text). Either gives a project
// to apply, and what did not fit is said, not lost.
#pragma once

#include "base/Expected.h"
#include "session/Project.h"

#include <string>
#include <vector>

namespace corvane {

class AppSession;

struct NamesFromFile {
    Project project;
    std::vector<std::string> warnings;  // another app's project, lines and names that did not fit
};

Expected<NamesFromFile> ReadNamesFile(const AppSession& app, const std::string& path);

} // namespace corvane
