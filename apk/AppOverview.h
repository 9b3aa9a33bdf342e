// What an app is, at a glance: its manifest, who signed it, what it ships
// (each DEX file, native libraries per ABI, assets and resources) and which
// packages hold the weight of its code. For a DEX file opened alone only
// the DEX parts apply.
#pragma once

#include "apk/AndroidManifest.h"
#include "apk/Signers.h"
#include "app/AppFile.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct DexContents {
    std::string name;  // its entry; empty for a DEX file opened alone
    std::string version;
    uint64_t bytes = 0;
    uint32_t classes = 0;
    uint32_t methods = 0;  // method ids
    uint32_t fields = 0;   // field ids
    uint32_t strings = 0;
};

struct FileGroup {
    uint64_t files = 0;
    uint64_t bytes = 0;  // uncompressed
};

struct NativeLibraries {
    std::string abi;
    std::vector<std::string> names;
    uint64_t bytes = 0;
};

// The classes a package defines, their methods and fields, and the bytes of
// the DEX files that they take: class definitions, class data and code.
struct PackageWeight {
    std::string name;  // dotted; empty for classes outside any package
    uint32_t classes = 0;
    uint32_t methods = 0;
    uint32_t fields = 0;
    uint64_t bytes = 0;
};

struct AppOverview {
    bool isArchive = false;
    std::optional<ManifestFacts> manifest;  // nothing when the app has none that can be read
    std::string manifestProblem;            // why not, for an archive
    SigningFacts signing;
    std::vector<DexContents> dexFiles;
    std::vector<NativeLibraries> nativeLibraries;  // by ABI name
    FileGroup assets;
    FileGroup resources;  // res/ and resources.arsc
    std::vector<std::pair<std::string, size_t>> resourceTypes;  // entries of the resource table per type, by id
    std::vector<PackageWeight> packages;           // by name
    uint64_t dexBytes = 0;                         // all DEX files together
};

AppOverview BuildAppOverview(const AppFile& app);
// The parts of it that the code alone gives: each DEX file, and the packages' weight.
std::vector<DexContents> DescribeDexFiles(const AppFile& app);
std::vector<PackageWeight> WeighPackages(const AppFile& app);

} // namespace corvane
