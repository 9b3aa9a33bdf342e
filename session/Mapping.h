// Obfuscation mappings as ProGuard and R8 write them ("mapping.txt"): a
// class line "original -> obfuscated:", then its field lines "type original
// -> obfuscated" and method lines "[a:b:]returnType original(parameters)
// [:c[:d]] -> obfuscated", types written in Java with the original class
// names. Read, a mapping gives the app's classes and members back their
// original names; written, a user's names become a mapping another tool (or
// a stack-trace retracer) can use.
#pragma once

#include "base/Expected.h"
#include "session/Project.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class AppSession;

struct MappingImport {
    Project names;                     // the renames the mapping makes in this app
    uint32_t unparsedLines = 0;        // lines that are none of the three kinds
    uint32_t missingNames = 0;         // classes and members the mapping has and the app lacks
    std::vector<std::string> firstProblems;  // the first few of both, named
};

// progress(done, total) counts lines now and then; a set cancel stops the
// reading with an error. A mapping that would give two classes, or two
// members of one class, one name is refused whole, naming the clash.
Expected<MappingImport> ImportMapping(const AppSession& app, std::string_view text,
                                      const std::function<void(size_t, size_t)>& progress = {},
                                      const std::atomic<bool>* cancel = nullptr);

// The project's class and member names as a mapping: every class that is
// renamed or has renamed members, original (given) names to the file's.
std::string ExportMapping(const Project& project);

// A project's names and a mapping's together; the mapping's win where both name one thing.
Project WithMappingNames(const Project& project, const Project& mapping);

} // namespace corvane
