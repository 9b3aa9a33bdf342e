// What writing an app's listings recorded, saved beside them and read back,
// so that listings kept from an earlier open are used as they are: per DEX
// file the listing file of each class (relative to the listing folder), the
// counts, the members its classes define and what every row refers to.
// The saved form is this program's own and trusted no further than any file:
// what does not fit the app it is read for is refused whole.
#pragma once

#include "base/ByteReader.h"
#include "base/Expected.h"
#include "dex/DexModel.h"
#include "listing/ClassListings.h"

#include <string>
#include <vector>

namespace corvane {

// The results of the DEX files in order; their paths are saved relative to
// folder ("a/b.ulk" for "folder/a/b.ulk"), and a path outside it as none.
std::string SaveListingsIndex(const std::vector<ClassListingsResult>& results, const std::string& folder);

// The results saved, for DEX files with these models, their paths made
// absolute under folder; why not when the bytes are not such an index, or
// are one of other files.
Expected<std::vector<ClassListingsResult>> ReadListingsIndex(ByteView saved, const std::string& folder,
                                                             const std::vector<const DexModel*>& models);

} // namespace corvane
