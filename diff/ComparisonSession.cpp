/*
 * Opens two app sessions and compares them, then serves listings, names and references from them.
 * The sessions are opened side by side, moved into the result and only then compared, so a failed
 * open yields its error and no comparison.
 */
#include "diff/ComparisonSession.h"

#include <thread>

namespace corvane {

Expected<std::unique_ptr<ComparisonSession>> ComparisonSession::Open(const std::string& olderPath,
                                                                     const std::string& newerPath)
{
    // Both versions are read at once, one on each core.
    std::optional<Expected<std::unique_ptr<AppSession>>> older;
    std::thread reading([&] { older.emplace(AppSession::Open(olderPath)); });
    Expected<std::unique_ptr<AppSession>> newer = AppSession::Open(newerPath);
    // Both results are looked at only after the join. When both opens fail, the older side's error
    // is the one returned.
    reading.join();
    for (Expected<std::unique_ptr<AppSession>>* opened : {&*older, &newer}) {
        if (!*opened)
            return Error{opened->error()};
    }
    auto session = std::make_unique<ComparisonSession>();
    session->older = std::move(**older);
    session->newer = std::move(*newer);
    session->result = CompareApps(*session->older, *session->newer);
    return session;
}

RenderedClass ComparisonSession::RenderClass(Side which, const std::optional<ClassRef>& place) const
{
    return place ? side(which).RenderClass(place->dex, place->classIndex) : RenderedClass{};
}

const AppReferences& ComparisonSession::OlderReferences()
{
    older->IndexRows();
    return older->references();
}

void ComparisonSession::ApplyNames(const Project& project, NamesShown shown)
{
    // The qualifier reaches the free function, which this method's own name would otherwise hide.
    corvane::ApplyNames(*older, project, shown);
    corvane::ApplyNames(*newer, project, shown);
}

} // namespace corvane
