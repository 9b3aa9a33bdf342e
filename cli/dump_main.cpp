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
#include "base/TextFormat.h"
#include "base/Utf.h"
#include "cli/CompareOutput.h"
#include "cli/SummaryJson.h"
#include "diff/AppComparison.h"
#include "session/AppSession.h"

#include <chrono>
#include <memory>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

using corvane::ListingStats;

std::string counts(const ListingStats& stats)
{
    return std::to_string(stats.classes) + " classes, " + std::to_string(stats.methods) + " methods, "
        + std::to_string(stats.instructions) + " instructions, " + std::to_string(stats.damaged) + " damaged items";
}

// JSON as scripts read it: indented by four, text that is not UTF-8 as U+FFFD.
void printJson(const nlohmann::json& json)
{
    const std::string text = json.dump(4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// One line per DEX file of an archive, with its own counts; the total follows.
void printArchiveSummary(const corvane::AppSession& app, const ListingStats& total, double seconds)
{
    const std::string& path = app.path();
    for (size_t k = 0; k < app.dexCount(); ++k) {
        const corvane::SessionDex& dex = app.dex(k);
        std::printf("%s!/%s: %s%s\n", path.c_str(), dex.name().c_str(), counts(dex.listings.stats).c_str(),
                    dex.file->loadedAtInstall ? "" : " (not loaded by Android at install)");
    }
    std::printf("%s: %zu DEX files, %s, %.3f s\n", path.c_str(), app.dexCount(), counts(total).c_str(), seconds);
}

// The app at path, with what is wrong with it on the error output; none
// when it cannot be opened at all.
std::unique_ptr<corvane::AppSession> openApp(const std::string& path)
{
    corvane::Expected<std::unique_ptr<corvane::AppSession>> opened = corvane::AppSession::Open(path);
    if (!opened) {
        std::fprintf(stderr, "corvane-dump: %s: file not loaded: %s\n", path.c_str(), opened.error().c_str());
        return nullptr;
    }
    const corvane::AppFile& app = (*opened)->file();
    for (const std::string& warning : app.warnings)
        std::fprintf(stderr, "corvane-dump: %s: %s\n", path.c_str(), warning.c_str());
    for (const std::string& refused : app.refusedDex)
        std::fprintf(stderr, "corvane-dump: %s: not loaded: %s\n", path.c_str(), refused.c_str());
    for (const corvane::AppDex& dex : app.dexFiles) {
        for (const std::string& note : dex.loaded.notes)
            std::fprintf(stderr, "corvane-dump: %s%s%s: %s\n", path.c_str(), dex.name.empty() ? "" : "!/",
                         dex.name.c_str(), note.c_str());
    }
    return std::move(*opened);
}

int dumpListings(const std::string& path, const std::string& outDir)
{
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app)
        return 1;
    const corvane::WriteReport written =
        app->WriteListings(corvane::ListingPlace::InFolder(outDir), corvane::RowIndex::Skip);
    if (!written.listingsNowhere.empty()) {
        std::fprintf(stderr, "corvane-dump: %s\n", written.listingsNowhere.c_str());
        return 1;
    }
    if (written.unwritten > 0)
        std::fprintf(stderr, "corvane-dump: %u listing files could not be written to %s\n", written.unwritten,
                     app->listingFolder().path().c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (app->isArchive())
        printArchiveSummary(*app, written.stats, seconds);
    else
        std::printf("%s: %s, %.3f s\n", path.c_str(), counts(written.stats).c_str(), seconds);
    return written.unwritten > 0 ? 1 : 0;
}

// A reference as scripts write it; a string's text comes as UTF-8 and is
// compared with the file's MUTF-8 bytes.
std::optional<corvane::TargetText> parseReference(const std::string& reference)
{
    std::optional<corvane::TargetText> text = corvane::ParseTargetDescriptor(reference);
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
void printUsage(const corvane::Location& use, const corvane::AppSession& app)
{
    const corvane::SessionDex& dex = app.dex(use.dex);
    const corvane::DexModel& model = dex.model();
    const std::optional<uint32_t> method = app.references().MethodAt(use);
    std::printf("%s\t%s\t%s\t%u\n",
                describe(model, {corvane::TargetKind::Type, model.classes[use.classIndex].class_idx}).c_str(),
                method ? describe(model, {corvane::TargetKind::Method, *method}).c_str() : "",
                dex.listings.paths[use.classIndex].c_str(), use.row + 1);
}

int printUsages(const std::string& reference, const std::string& path)
{
    const std::optional<corvane::TargetText> target = parseReference(reference);
    if (!target) {
        std::fprintf(stderr, "corvane-dump: %s is no method, field, class or string reference: write "
                             "Lcom/x/Y;->name(I)V, Lcom/x/Y;->name:I, Lcom/x/Y; or \"text\"\n",
                     reference.c_str());
        return 2;
    }
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app)
        return 1;
    app->WriteListings(corvane::ListingPlace::NamesOnly(), corvane::RowIndex::Record);
    const std::vector<corvane::Location> uses = app->references().Usages(*target);
    for (const corvane::Location& use : uses)
        printUsage(use, *app);
    std::printf("%zu %s of %s\n", uses.size(), uses.size() == 1 ? "use" : "uses",
                corvane::PrintableText(corvane::TargetDescriptor(*target)).c_str());
    return 0;
}

int printSummary(const std::string& path)
{
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app)
        return 1;
    printJson(SummaryJson(path, app->overview()));
    return 0;
}

int printComparison(const std::string& before, const std::string& after, bool json)
{
    // Both versions are read at once, one on each core, and each says what is wrong with it.
    std::unique_ptr<corvane::AppSession> old;
    std::thread reading([&] { old = openApp(before); });
    const std::unique_ptr<corvane::AppSession> now = openApp(after);
    reading.join();
    if (!old || !now)
        return 1;
    const corvane::AppComparison comparison = corvane::CompareApps(*old, *now);
    if (json) {
        printJson(ComparisonJson(before, after, comparison));
    } else {
        const std::string text = ComparisonText(comparison);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Arguments are the file system's bytes, used as they are.
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 4 && args.at(1) == "--usages")
        return printUsages(args.at(2), args.at(3));
    if (args.size() == 3 && args.at(1) == "--summary")
        return printSummary(args.at(2));
    if ((args.size() == 4 || (args.size() == 5 && args.at(4) == "--json")) && args.at(1) == "--compare")
        return printComparison(args.at(2), args.at(3), args.size() == 5);
    if (args.size() != 3 || args.at(1).rfind("--", 0) == 0) {
        std::fprintf(stderr, "usage: corvane-dump FILE OUTDIR\n       corvane-dump --usages REFERENCE FILE\n"
                             "       corvane-dump --summary FILE\n"
                             "       corvane-dump --compare OLD NEW [--json]\n");
        return 2;
    }
    return dumpListings(args.at(1), args.at(2));
}
