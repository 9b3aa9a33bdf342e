// base/: how many files a folder tree holds, without a stat per file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The regular files in folder's subfolders, at any depth (the folder's own
// files are not counted); symbolic links are not followed. Nothing when a
// folder cannot be read or the tree is deeper than the listings' folders
// can be.
std::optional<uint64_t> RegularFilesBelow(const std::string& folder);

} // namespace corvane
