#include "gui/DexDocument.h"

#include "dex/DexFile.h"
#include "listing/ClassListings.h"

namespace corvane {

Expected<OpenReport> DexDocument::Open(const QString& path, const std::function<void(uint32_t, uint32_t)>& progress)
{
    Expected<DexFile> file = OpenDexFile(path);
    if (!file)
        return Error{file.error()};

    // The new file replaces the old one: its listings go first.
    OpenReport report;
    listings.RemoveWritten();
    if (Expected<QString> placed = listings.PrepareBeside(path); !placed)
        report.listingsNowhere = QString::fromStdString(placed.error());
    else
        report.listingsElsewhere = *placed;
    ClassListingsResult written = WriteClassListings(file->bytes(), file->model(), listings, progress);

    const LoadedDex& loadedDex = file->loaded;
    dex.path = path;
    dex.model = loadedDex.model;
    dex.computedAdler32 = loadedDex.computedAdler32;
    dex.computedSha1 = QByteArray(reinterpret_cast<const char*>(loadedDex.computedSha1.data()),
                                  qsizetype(loadedDex.computedSha1.size()));
    dex.listingFolder = listings.path();
    dex.listingPaths = std::move(written.paths);
    dex.defined = std::move(written.defined);
    loaded = true;

    report.notes = loadedDex.notes;
    report.unwritten = listings.path().isEmpty() ? 0 : written.unwritten;
    report.damaged = written.stats.damaged;
    return report;
}

} // namespace corvane
