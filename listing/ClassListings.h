// Writes the listing of every class of a loaded file into a listing folder,
// on all cores.
#pragma once

#include "base/ByteReader.h"
#include "dex/DexModel.h"
#include "listing/ListingFolder.h"
#include "listing/ListingWriter.h"

#include <QtCore/QString>

#include <functional>
#include <vector>

namespace corvane {

struct ClassListingsResult {
    ListingStats stats;
    std::vector<QString> paths;  // per class: its listing file, empty when it could not be written
    uint32_t unwritten = 0;      // listing files that could not be written
    MemberDefinitions defined;   // the field and method ids the classes define
};

// progress(done, total) is called now and then while classes are written.
ClassListingsResult WriteClassListings(ByteView file, const DexModel& model, ListingFolder& folder,
                                       const std::function<void(uint32_t, uint32_t)>& progress = {});

} // namespace corvane
