// Writes the listing of every class of loaded files into a listing folder,
// on all cores.
#pragma once

#include "base/ByteReader.h"
#include "dex/DexModel.h"
#include "dex/Names.h"
#include "listing/ListingFolder.h"
#include "listing/ListingWriter.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

struct ClassListingsResult {
    ListingStats stats;
    std::vector<std::string> paths;  // per class: its listing file, empty when it could not be written
    uint32_t unwritten = 0;      // listing files that could not be written
    MemberDefinitions defined;   // the field and method ids the classes define
    ListingReferences references;  // when recorded: what each class's listing refers to and defines, by row
    StructureReport structure;     // when bodies are structured: what structuring made of them
};

// Whether listing files are named after the names a class is shown by, or
// after its file's own (which a rename then leaves where they are).
enum class FileNames { FilesOwn, Shown };

// The listings of one DEX file, into the listing folder or one of its subfolders.
struct ListingJob {
    ByteView file;
    const Names* names;  // of the file's model
    int subfolder = ListingFolder::kRoot;
    bool recordReferences = false;
    FileNames fileNames = FileNames::FilesOwn;
    MethodBodies bodies = MethodBodies::Plain;
};

// The listings of several DEX files, side by side; a result per job, in order.
// progress(done, total) is called now and then while classes are written.
// Once stop is set no more classes are begun: the results are then partial.
std::vector<ClassListingsResult> WriteListings(const std::vector<ListingJob>& jobs, ListingFolder& folder,
                                               const std::function<void(uint32_t, uint32_t)>& progress = {},
                                               const std::atomic<bool>* stop = nullptr);

// The listings of classes of one DEX file written again to the files they
// went to (paths, per class), with the names told since: a rename keeps every
// row where it was, so what was recorded of the rows stands. Returns how many
// could not be written.
uint32_t RewriteClassListings(ByteView file, const Names& names, const std::vector<uint32_t>& classes,
                              const std::vector<std::string>& paths);

// The listings of one DEX file into the listing folder itself.
ClassListingsResult WriteClassListings(ByteView file, const Names& names, ListingFolder& folder,
                                       const std::function<void(uint32_t, uint32_t)>& progress = {});

} // namespace corvane
