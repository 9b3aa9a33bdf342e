// libFuzzer target: the core of opening a file on one input. Load and verify
// it, write every class listing, and read each listing back as the viewer
// does. Crashes, hangs, sanitizer reports and runaway memory are findings.
#include "dex/DexFile.h"
#include "listing/ListingCache.h"
#include "listing/ListingText.h"
#include "listing/ListingWriter.h"

#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>

#include <cstdint>
#include <string>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);  // "manca roba" on every odd value would drown the fuzzer's output
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const corvane::DexBytes file{data, size};
    corvane::DexLoadResult loaded = corvane::LoadDexFile(file);
    if (!loaded.ok())
        return 0;

    // File names for every class, in a folder of the fuzzer's own.
    static QTemporaryDir folder;
    corvane::ListingCache cache;
    cache.UseFolder(folder.path(), nullptr);
    // A smaller budget than the window's keeps executions fast; the limits are
    // exercised all the same.
    corvane::WorkBudget budget(int64_t(size) * 32 + (int64_t(1) << 20));
    corvane::ListingWriter writer(file, *loaded.model, nullptr, &budget);
    std::string listing;
    for (uint32_t k = 0; k < loaded.model->classes.size(); ++k) {
        const uint32_t type = loaded.model->classes[k].class_idx;
        cache.Reserve(k, type < loaded.model->types.size() ? loaded.model->types[type].name : std::string());
        listing.clear();
        writer.WriteClass(k, listing);
        corvane::ParseListing(QByteArray::fromRawData(listing.data(), qsizetype(listing.size())),
                              [](corvane::ListingRow&&) {});
    }
    return 0;
}
