// app/: a file opened as an app: a bare DEX file, or a zip archive (an APK, a
// bundle, a jar) with all the DEX files it holds, each loaded.
//
// Which DEX an archive holds: the app's own, classes.dex, classes2.dex ... at
// its root in the order Android loads them, up to the first missing number;
// then every other entry whose bytes start as a DEX file does, in any folder
// and in APKs nested one level deep. They are read into memory and loaded
// side by side; one that cannot be read or is refused is reported by its
// entry name while the others open.
#pragma once

#include "base/ByteReader.h"
#include "base/Expected.h"
#include "base/MappedFile.h"
#include "dex/DexLoader.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntryReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

struct AppDex {
    std::string name;               // the entry, "outer.apk!/inner.dex" inside a nested APK; empty for a bare DEX file
    bool loadedAtInstall = true;    // one of the app's own classes*.dex, which Android loads
    EntryContents contents;         // the DEX file's bytes
    LoadedDex loaded;

    ByteView bytes() const { return contents.bytes(); }
    const DexModel& model() const { return *loaded.model; }
};

struct AppFile {
    bool isArchive = false;
    std::vector<AppDex> dexFiles;         // in the order above
    std::vector<std::string> refusedDex;  // "<entry>: <reason>" for DEX files that could not be opened
    std::vector<std::string> warnings;    // about the archive: salvaged directory, CRC, duplicate names
    std::shared_ptr<void> keepAlive;      // the mapped file, which the DEX files may view
    ByteView fileBytes;                   // the whole file, while keepAlive (or the caller) holds it
    std::shared_ptr<const ZipArchive> archive;  // an archive's entries; none for a DEX file
    std::vector<EntryContents> nestedArchives;  // nested APKs whose stored DEX files are viewed

    size_t classCount() const;
};

// The most memory the contents of all entries of one archive may take at once.
inline constexpr uint64_t kArchiveMemoryBudget = uint64_t(5) << 28;  // 1.25 GiB

// progress(done, total) counts the DEX files read and loaded so far; it is
// called on the thread that opens, between DEX files.
using OpenProgress = std::function<void(uint32_t done, uint32_t total)>;

// The file at path as an app, told apart by content: a DEX file, or a zip
// archive that holds at least one DEX file that opens. The error says why not.
Expected<AppFile> OpenApp(const std::string& path, const OpenProgress& progress = {});

// The same for bytes already in memory, which must outlive the result;
// memoryBudget bounds what the archive's entries may take at once.
Expected<AppFile> OpenAppBytes(ByteView bytes, const std::string& displayName,
                               uint64_t memoryBudget = kArchiveMemoryBudget, const OpenProgress& progress = {});

} // namespace corvane
