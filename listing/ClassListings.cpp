#include "listing/ClassListings.h"

namespace corvane {

ClassListingsResult WriteClassListings(const DexBytes& file, DexModel& model, ListingCache& cache,
                                       const std::function<void(uint32_t, uint32_t)>& progress)
{
    ClassListingsResult result;
    ListingWriter writer(file, model);
    const uint32_t total = uint32_t(model.classes.size());
    result.paths.resize(total);
    std::string listing;
    for (uint32_t i = 0; i < total; ++i) {
        listing.clear();
        writer.WriteClass(i, listing);
        const uint32_t typeIdx = model.classes[i].class_idx;
        static const std::string kNoName;
        const std::string& name = typeIdx < model.types.size() ? model.types[typeIdx].name : kNoName;
        result.paths[i] = cache.Write(i, name, listing);
        if (result.paths[i].isEmpty())
            ++result.unwritten;
        if (progress && (i % 64 == 0 || i + 1 == total))
            progress(i + 1, total);
    }
    result.stats = writer.stats();
    return result;
}

} // namespace corvane
