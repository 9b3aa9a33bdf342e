/*
 * Loads two app files in parallel, compares them and then answers questions about either side from
 * the kept results. Open fills a session only when both files load, so a returned session holds
 * both apps and their comparison. Class lookups and listing texts are worked out anew at each
 * call, while the older side's references are built once and kept.
 */
#include "gui/ComparisonSession.h"

#include "dex/References.h"
#include "listing/ListingWriter.h"

#include <optional>
#include <thread>

namespace corvane {

Expected<std::unique_ptr<ComparisonSession>> ComparisonSession::Open(const QString& olderPath,
                                                                     const QString& newerPath)
{
    auto session = std::make_unique<ComparisonSession>();
    // Both versions are read at once, one on each core.
    std::optional<Expected<AppFile>> older;
    std::thread reading([&] { older.emplace(OpenApp(olderPath.toStdString())); });
    Expected<AppFile> newer = OpenApp(newerPath.toStdString());
    // The thread writes older, so it must end before older is read below.
    reading.join();
    // When both files fail, the older one's error is returned.
    for (Expected<AppFile>* opened : {&*older, &newer}) {
        if (!*opened)
            return Error{opened->error()};
    }
    session->olderApp = std::move(**older);
    session->newerApp = std::move(*newer);
    session->older = olderPath;
    session->newer = newerPath;
    session->result = CompareApps(session->olderApp, session->newerApp);
    return session;
}

const AppReferences& ComparisonSession::OlderReferences()
{
    if (!olderReferences) {
        ListingFolder names;
        names.UseNamesOnly();
        std::vector<ListingJob> jobs;
        for (const AppDex& dex : olderApp.dexFiles)
            jobs.push_back({dex.bytes(), &dex.model(), ListingFolder::kRoot, true});
        olderListings = WriteListings(jobs, names);
        std::vector<DexReferences> dexFiles;
        for (size_t k = 0; k < olderApp.dexFiles.size(); ++k)
            dexFiles.push_back({&olderApp.dexFiles[k].model(), &olderListings[k].references});
        // The references are handed over as pointers into olderListings and olderApp, both
        // members, so they outlive this call; the check above keeps the listings from being
        // replaced later.
        olderReferences = std::make_unique<AppReferences>(std::move(dexFiles));
    }
    return *olderReferences;
}

std::optional<std::pair<int, uint32_t>> ComparisonSession::FindClass(bool newerSide, const std::string& descriptor) const
{
    const AppFile& app = newerSide ? newerApp : olderApp;
    for (size_t dex = 0; dex < app.dexFiles.size(); ++dex) {
        // The first DEX file wins: a class defined in files 0 and 2 is found in 0.
        if (const std::optional<uint32_t> c = FindClassDef(app.dexFiles[dex].model(), descriptor))
            return std::pair(int(dex), *c);
    }
    return std::nullopt;
}

std::string ComparisonSession::ClassText(bool newerSide, int dex, uint32_t classIndex) const
{
    const AppFile& app = newerSide ? newerApp : olderApp;
    // A negative dex must be ruled out before the cast; a bad index gives empty text.
    if (dex < 0 || size_t(dex) >= app.dexFiles.size() || classIndex >= app.dexFiles[size_t(dex)].model().classes.size())
        return {};
    const AppDex& file = app.dexFiles[size_t(dex)];
    ListingWriter writer(file.bytes(), file.model());
    std::string text;
    writer.WriteClass(classIndex, text);
    return text;
}

} // namespace corvane
