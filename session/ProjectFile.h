// A project on disk: JSON with a format name and a schema version, naming
// its app by the SHA-256 of its file. It is written whole into a temporary
// file beside it that then takes its place, so that a crash never leaves
// half a project, and read back only when everything in it makes sense.
#pragma once

#include "base/Expected.h"
#include "session/Project.h"

#include <string>
#include <string_view>

namespace corvane {

// The app a project belongs to.
struct ProjectApp {
    std::string sha256;  // 64 lower-case hex digits
    std::string file;    // the app's file name when the project was written
};

struct ProjectFile {
    ProjectApp app;
    Project notes;
};

inline constexpr int kProjectVersion = 1;

// "APP.apk.corvane" for APP.apk: where a project stands beside its app.
std::string ProjectPathBeside(const std::string& appPath);

Expected<ProjectFile> ReadProjectFile(const std::string& path);
// Written whole or not at all: the file at path is the old one until the new
// one has been written completely.
Expected<void> WriteProjectFile(const std::string& path, const ProjectFile& project);

// The project as the text written to its file, and read back from one.
std::string ProjectText(const ProjectFile& project);
Expected<ProjectFile> ParseProjectText(std::string_view text);

// A file's text put in place whole: written beside it, then renamed over it,
// so that the file at path is the old one until the new one is complete.
// Synced, it is on the disk before the rename (what a user saves); a cache
// that is written anew when damaged need not wait for that.
enum class Durability { Synced, Unsynced };
Expected<void> WriteFileWhole(const std::string& path, const std::string& text, Durability durability);

// The SHA-256 of bytes, in lower-case hex.
std::string Sha256Hex(const uint8_t* data, size_t size);

} // namespace corvane
