// cli/: the headless tool.
//
// corvane-dump FILE OUTDIR: writes the class listings of FILE (a DEX file, or
// an app with all its DEX files) into OUTDIR without a window, for scripts,
// benchmarks and tests.
#include "app/AppFile.h"
#include "listing/ClassListings.h"
#include "listing/ListingFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <cstdio>

namespace {

using corvane::ListingStats;

QString counts(const ListingStats& stats)
{
    return QStringLiteral("%1 classes, %2 methods, %3 instructions, %4 damaged items")
        .arg(stats.classes)
        .arg(stats.methods)
        .arg(stats.instructions)
        .arg(stats.damaged);
}

// One line per DEX file of an archive, with its own counts; the total follows.
void printArchiveSummary(const QString& path, const corvane::AppFile& app,
                         const std::vector<corvane::ClassListingsResult>& written, const ListingStats& total,
                         double seconds)
{
    for (size_t k = 0; k < app.dexFiles.size(); ++k) {
        const corvane::AppDex& dex = app.dexFiles[k];
        std::printf("%s!/%s: %s%s\n", qPrintable(path), dex.name.c_str(), qPrintable(counts(written[k].stats)),
                    dex.loadedAtInstall ? "" : " (not loaded by Android at install)");
    }
    std::printf("%s: %zu DEX files, %s, %.3f s\n", qPrintable(path), app.dexFiles.size(), qPrintable(counts(total)),
                seconds);
}

} // namespace

int main(int argc, char* argv[])
{
    // Values a listing cannot show are reported on the debug output; a script
    // wants the summary, not one such line per value, unless it asks for them.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "default.debug=false");
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: corvane-dump FILE OUTDIR\n");
        return 2;
    }
    const QString path = args.at(1);
    const QString outDir = args.at(2);

    QElapsedTimer timer;
    timer.start();
    corvane::Expected<corvane::AppFile> app = corvane::OpenApp(path);
    if (!app) {
        std::fprintf(stderr, "corvane-dump: %s: file not loaded: %s\n", qPrintable(path), app.error().c_str());
        return 1;
    }
    for (const std::string& warning : app->warnings)
        std::fprintf(stderr, "corvane-dump: %s: %s\n", qPrintable(path), warning.c_str());
    for (const std::string& refused : app->refusedDex)
        std::fprintf(stderr, "corvane-dump: %s: not loaded: %s\n", qPrintable(path), refused.c_str());
    for (const corvane::AppDex& dex : app->dexFiles) {
        for (const std::string& note : dex.loaded.notes)
            std::fprintf(stderr, "corvane-dump: %s%s%s: %s\n", qPrintable(path), dex.name.empty() ? "" : "!/",
                         dex.name.c_str(), note.c_str());
    }

    corvane::ListingFolder folder;
    if (corvane::Expected<void> used = folder.UseFolder(outDir); !used) {
        std::fprintf(stderr, "corvane-dump: %s\n", used.error().c_str());
        return 1;
    }
    // A bare DEX file's listings go straight into the folder; an archive's
    // into one folder per DEX file, named after its entry.
    std::vector<corvane::ListingJob> jobs;
    for (const corvane::AppDex& dex : app->dexFiles)
        jobs.push_back({dex.bytes(), &dex.model(),
                        app->isArchive ? folder.AddSubfolder(dex.name) : corvane::ListingFolder::kRoot});
    const std::vector<corvane::ClassListingsResult> written = corvane::WriteListings(jobs, folder);

    ListingStats total;
    uint32_t unwritten = 0;
    for (const corvane::ClassListingsResult& result : written) {
        total += result.stats;
        unwritten += result.unwritten;
    }
    if (unwritten > 0)
        std::fprintf(stderr, "corvane-dump: %u listing files could not be written to %s\n", unwritten,
                     qPrintable(folder.path()));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (app->isArchive)
        printArchiveSummary(path, *app, written, total, seconds);
    else
        std::printf("%s: %s, %.3f s\n", qPrintable(path), qPrintable(counts(total)), seconds);
    return unwritten > 0 ? 1 : 0;
}
