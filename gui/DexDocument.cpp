#include "gui/DexDocument.h"

#include "app/AppFile.h"
#include "listing/ClassListings.h"

namespace corvane {

namespace {

QByteArray digestBytes(const std::array<uint8_t, 20>& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()));
}

} // namespace

// What the views keep of one DEX file once its listings are written.
OpenedDex DexDocument::Shown(const AppDex& dex, int subfolder, ClassListingsResult& written) const
{
    OpenedDex shown;
    shown.name = QString::fromStdString(dex.name);
    shown.loadedAtInstall = dex.loadedAtInstall;
    shown.model = dex.loaded.model;
    shown.computedAdler32 = dex.loaded.computedAdler32;
    shown.computedSha1 = digestBytes(dex.loaded.computedSha1);
    if (subfolder >= 0)
        shown.listingFolder = QString::fromStdString(listings.subfolderPath(subfolder));
    else if (subfolder == ListingFolder::kRoot)
        shown.listingFolder = QString::fromStdString(listings.path());
    shown.listingPaths.reserve(written.paths.size());
    for (const std::string& path : written.paths)
        shown.listingPaths.push_back(QString::fromStdString(path));
    shown.defined = std::move(written.defined);
    shown.references = std::move(written.references);
    return shown;
}

Expected<OpenReport> DexDocument::Open(const QString& path, const OpenStepProgress& progress)
{
    const auto stepProgress = [&progress](OpenStep step) {
        return [&progress, step](uint32_t done, uint32_t total) {
            if (progress)
                progress(step, done, total);
        };
    };
    Expected<AppFile> app = OpenApp(path.toStdString(), stepProgress(OpenStep::ReadingDexFiles));
    if (!app)
        return Error{app.error()};

    // The new file replaces the old one: its listings go first.
    OpenReport report;
    listings.RemoveWritten();
    if (Expected<std::string> placed = listings.PrepareBeside(path.toStdString()); !placed)
        report.listingsNowhere = QString::fromStdString(placed.error());
    else
        report.listingsElsewhere = QString::fromStdString(*placed);
    // A bare DEX file's listings go straight into the folder; an archive's
    // into one folder per DEX file, named after its entry.
    std::vector<ListingJob> jobs;
    for (const AppDex& dex : app->dexFiles)
        jobs.push_back({dex.bytes(), &dex.model(),
                        app->isArchive ? listings.AddSubfolder(dex.name) : ListingFolder::kRoot, true});
    std::vector<ClassListingsResult> written = WriteListings(jobs, listings, stepProgress(OpenStep::WritingListings));

    opened = OpenedApp{path, app->isArchive, {}};
    report.notes = app->warnings;
    report.refusedDex = app->refusedDex;
    for (size_t k = 0; k < app->dexFiles.size(); ++k) {
        const AppDex& dex = app->dexFiles[k];
        for (const std::string& note : dex.loaded.notes)
            report.notes.push_back(dex.name.empty() ? note : dex.name + ": " + note);
        if (!listings.path().empty())
            report.unwritten += written[k].unwritten;
        report.damaged += written[k].stats.damaged;
        report.classes += dex.model().classes.size();
        opened.dexFiles.push_back(Shown(dex, jobs[k].subfolder, written[k]));
    }
    std::vector<DexReferences> references;
    for (const OpenedDex& dex : opened.dexFiles)
        references.push_back({dex.model.get(), &dex.references});
    appReferences = AppReferences(std::move(references));
    // The overview reads the archive's manifest and signatures, which the
    // tree does not wait for; the app's memory goes when it is made.
    auto whole = std::make_shared<const AppFile>(std::move(*app));
    pendingOverview = std::async(std::launch::async, [whole] { return BuildAppOverview(*whole); });
    loaded = true;
    return report;
}

const AppOverview& DexDocument::overview() const
{
    if (pendingOverview.valid())
        appOverview = pendingOverview.get();
    return appOverview;
}

} // namespace corvane
