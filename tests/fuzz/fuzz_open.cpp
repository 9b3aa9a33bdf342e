// libFuzzer target: the core of opening a file on one input. Load and verify
// it, write every class listing, and read each listing back as the viewer
// does. Crashes, hangs, sanitizer reports and runaway memory are findings.
#include "dex/DexLoader.h"
#include "listing/ListingFolder.h"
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
    const corvane::ByteView file{data, size};
    corvane::Expected<corvane::LoadedDex> loaded = corvane::LoadDexFile(file);
    if (!loaded)
        return 0;
    const corvane::DexModel& model = *loaded->model;

    // File names for every class, in a folder of the fuzzer's own.
    static QTemporaryDir folder;
    corvane::ListingFolder cache;
    if (!cache.UseFolder(folder.path()))
        return 0;
    // A smaller budget than the window's keeps executions fast; the limits are
    // exercised all the same.
    corvane::WorkBudget budget(int64_t(size) * 32 + (int64_t(1) << 20));
    corvane::ListingWriter writer(file, model, &budget);
    std::string listing;
    for (uint32_t k = 0; k < model.classes.size(); ++k) {
        const uint32_t type = model.classes[k].class_idx;
        cache.Reserve(k, type < model.types.size() ? model.types[type].name : std::string());
        listing.clear();
        writer.WriteClass(k, listing);
        corvane::ParseListing(QByteArray::fromRawData(listing.data(), qsizetype(listing.size())),
                              [](corvane::ListingRow&&) {});
    }
    return 0;
}
