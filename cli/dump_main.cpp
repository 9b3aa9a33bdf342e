// cli/: the headless tool.
//
// corvane-dump FILE OUTDIR: writes the class listings of FILE (a DEX file, or
// an app with all its DEX files) into OUTDIR without a window, for scripts,
// benchmarks and tests.
// corvane-dump --usages REFERENCE FILE: prints every use of a method, field,
// class or string in FILE's code, one per line, and their count.
// corvane-dump --summary FILE: prints what the app is (manifest, signers,
// contents, code weight) as one JSON object.
// corvane-dump --compare OLD NEW [--json]: prints what changed between two
// versions of an app.
#include "apk/AppOverview.h"
#include "app/AppFile.h"
#include "cli/CompareOutput.h"
#include "cli/SummaryJson.h"
#include "base/Utf.h"
#include "base/TextFormat.h"
#include "listing/ClassListings.h"
#include "listing/ListingFolder.h"
#include "refs/AppReferences.h"

#include <QtCore/QStringList>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>

#include <cstdio>
#include <optional>
#include <thread>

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

// The app at path, with what is wrong with it on the error output; nullopt
// when it cannot be opened at all.
std::optional<corvane::AppFile> openApp(const QString& path)
{
    corvane::Expected<corvane::AppFile> app = corvane::OpenApp(path.toStdString());
    if (!app) {
        std::fprintf(stderr, "corvane-dump: %s: file not loaded: %s\n", qPrintable(path), app.error().c_str());
        return std::nullopt;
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
    return std::move(*app);
}

// A bare DEX file's listings go straight into the folder; an archive's into
// one folder per DEX file, named after its entry.
std::vector<corvane::ClassListingsResult> writeListings(const corvane::AppFile& app, corvane::ListingFolder& folder,
                                                        bool recordReferences)
{
    std::vector<corvane::ListingJob> jobs;
    for (const corvane::AppDex& dex : app.dexFiles)
        jobs.push_back({dex.bytes(), &dex.model(),
                        app.isArchive ? folder.AddSubfolder(dex.name) : corvane::ListingFolder::kRoot,
                        recordReferences});
    return corvane::WriteListings(jobs, folder);
}

int dumpListings(const QString& path, const QString& outDir)
{
    QElapsedTimer timer;
    timer.start();
    const std::optional<corvane::AppFile> app = openApp(path);
    if (!app)
        return 1;
    corvane::ListingFolder folder;
    if (corvane::Expected<void> used = folder.UseFolder(outDir); !used) {
        std::fprintf(stderr, "corvane-dump: %s\n", used.error().c_str());
        return 1;
    }
    const std::vector<corvane::ClassListingsResult> written = writeListings(*app, folder, false);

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

// A reference as scripts write it; a string's text comes as UTF-8 and is
// compared with the file's MUTF-8 bytes.
std::optional<corvane::TargetText> parseReference(const QString& reference)
{
    std::optional<corvane::TargetText> text = corvane::ParseTargetDescriptor(reference.toStdString());
    if (text && text->kind == corvane::TargetKind::String) {
        text->owner = corvane::Utf8ToMutf8(text->owner);
    }
    return text;
}

std::string describe(const corvane::DexModel& model, corvane::Target target)
{
    const std::optional<corvane::TargetText> text = corvane::DescribeTarget(model, target);
    return text ? corvane::PrintableText(corvane::TargetDescriptor(*text)) : std::string();
}

// One line per use: its class, its method (none on a class line), the
// listing file relative to a listing folder and the line there (from 1).
void printUsage(const corvane::Location& use, const corvane::AppReferences& references,
                const std::vector<corvane::ClassListingsResult>& listings)
{
    const corvane::DexModel& model = references.model(use.dex);
    const std::optional<uint32_t> method = references.MethodAt(use);
    std::printf("%s\t%s\t%s\t%u\n",
                describe(model, {corvane::TargetKind::Type, model.classes[use.classIndex].class_idx}).c_str(),
                method ? describe(model, {corvane::TargetKind::Method, *method}).c_str() : "",
                qPrintable(listings[use.dex].paths[use.classIndex]), use.row + 1);
}

int printUsages(const QString& reference, const QString& path)
{
    const std::optional<corvane::TargetText> target = parseReference(reference);
    if (!target) {
        std::fprintf(stderr, "corvane-dump: %s is no method, field, class or string reference: write "
                             "Lcom/x/Y;->name(I)V, Lcom/x/Y;->name:I, Lcom/x/Y; or \"text\"\n",
                     qPrintable(reference));
        return 2;
    }
    const std::optional<corvane::AppFile> app = openApp(path);
    if (!app)
        return 1;
    corvane::ListingFolder names;
    names.UseNamesOnly();
    const std::vector<corvane::ClassListingsResult> listings = writeListings(*app, names, true);
    std::vector<corvane::DexReferences> dexFiles;
    for (size_t k = 0; k < app->dexFiles.size(); ++k)
        dexFiles.push_back({&app->dexFiles[k].model(), &listings[k].references});
    const corvane::AppReferences references(std::move(dexFiles));
    const std::vector<corvane::Location> uses = references.Usages(*target);
    for (const corvane::Location& use : uses)
        printUsage(use, references, listings);
    std::printf("%zu %s of %s\n", uses.size(), uses.size() == 1 ? "use" : "uses",
                corvane::PrintableText(corvane::TargetDescriptor(*target)).c_str());
    return 0;
}

int printSummary(const QString& path)
{
    const std::optional<corvane::AppFile> app = openApp(path);
    if (!app)
        return 1;
    const QByteArray json = QJsonDocument(SummaryJson(path, corvane::BuildAppOverview(*app))).toJson();
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

int printComparison(const QString& before, const QString& after, bool json)
{
    // Both versions are read at once, one on each core.
    std::optional<corvane::AppFile> old;
    std::thread reading([&] { old = openApp(before); });
    const std::optional<corvane::AppFile> now = openApp(after);
    reading.join();
    if (!old || !now)
        return 1;
    const corvane::AppComparison comparison = corvane::CompareApps(*old, *now);
    if (json) {
        const QByteArray text = QJsonDocument(ComparisonJson(before, after, comparison)).toJson();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    } else {
        const std::string text = ComparisonText(comparison);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // No application object: nothing here needs one, and it would cost a
    // megabyte of memory and a millisecond of every run.
    QStringList args;
    for (int k = 0; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    if (args.size() == 4 && args.at(1) == QLatin1String("--usages"))
        return printUsages(args.at(2), args.at(3));
    if (args.size() == 3 && args.at(1) == QLatin1String("--summary"))
        return printSummary(args.at(2));
    if ((args.size() == 4 || (args.size() == 5 && args.at(4) == QLatin1String("--json")))
        && args.at(1) == QLatin1String("--compare"))
        return printComparison(args.at(2), args.at(3), args.size() == 5);
    if (args.size() != 3 || args.at(1).startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: corvane-dump FILE OUTDIR\n       corvane-dump --usages REFERENCE FILE\n"
                             "       corvane-dump --summary FILE\n"
                             "       corvane-dump --compare OLD NEW [--json]\n");
        return 2;
    }
    return dumpListings(args.at(1), args.at(2));
}
