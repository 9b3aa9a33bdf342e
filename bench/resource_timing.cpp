// Times what an app's resources cost: reading its resource table, and
// opening the app as the window does (its DEX files read, every listing
// written beside it with its rows indexed, the class tree filled) with the
// resource step against without it, in turns. Then what waits until it is
// asked for: the tree of the resources, made when their item is opened, and
// the index of what the XML files name, made at the first search for a
// resource's usages.
// Usage: corvane-resource-timing APP
#include "BenchSupport.h"

#include "apk/AppResources.h"
#include "gui/ClassTreeModel.h"
#include "session/AppSession.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

using namespace corvane;

namespace {

using bench::secondsOf;
using bench::median;

// The median time of a read.
double TimeTable(const AppSession& app)
{
    std::vector<double> reads;
    size_t entries = 0, values = 0;
    for (int k = 0; k < 21; ++k) {
        reads.push_back(secondsOf([&] {
            const Expected<ResourceTable> table = ReadResourceTable(app.file());
            entries = table ? table->entries().size() : 0;
            values = 0;
            for (const ResourceEntry& entry : table ? table->entries() : std::vector<ResourceEntry>{})
                values += entry.values.size();
        }));
    }
    std::printf("resource table: %zu entries, %zu values, read in %.2f ms (median of %zu)\n", entries, values,
                median(reads) * 1000, reads.size());
    return median(reads);
}

// CPU time of the whole process, all its threads: what the open costs, less
// swayed than wall time by what else the machine runs meanwhile.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct OpenTimes {
    double wall = 0;
    double cpu = 0;
};

// Everything the window does to open a file but paint it.
OpenTimes OpenAsTheWindowDoes(const std::string& path, ResourceReading resources)
{
    const double cpuBefore = processSeconds();
    const double wall = secondsOf([&] {
        Expected<std::unique_ptr<AppSession>> app = AppSession::Open(path, {}, resources);
        if (!app)
            return;
        (*app)->WriteListings(ListingPlace::BesideFile(), RowIndex::Record);
        ClassTreeModel tree;
        tree.SetApp(**app);
    });
    return {wall, processSeconds() - cpuBefore};
}

// In turns, each first every other round, so that neither always follows the other.
void TimeOpen(const std::string& path, double tableSeconds)
{
    std::vector<double> with, without, cpuWith, cpuWithout;
    OpenAsTheWindowDoes(path, ResourceReading::Read);  // the file in the page cache, as for every round
    for (int round = 0; round < 15; ++round) {
        const bool readFirst = round % 2 == 0;
        for (const bool read : {readFirst, !readFirst}) {
            const OpenTimes times = OpenAsTheWindowDoes(path, read ? ResourceReading::Read : ResourceReading::Skip);
            (read ? with : without).push_back(times.wall);
            (read ? cpuWith : cpuWithout).push_back(times.cpu);
        }
    }
    const double a = median(with), b = median(without);
    const double cpuA = median(cpuWith), cpuB = median(cpuWithout);
    std::printf("open as the window does: with resources %.1f ms, without %.1f ms, %+.1f %%; CPU time %.1f ms against "
                "%.1f ms, %+.1f %% (medians of %zu, in turns); the table's read alone is %.2f %% of the open\n",
                a * 1000, b * 1000, (a / b - 1) * 100, cpuA * 1000, cpuB * 1000, (cpuA / cpuB - 1) * 100, with.size(),
                tableSeconds / b * 100);
}

void TimeWhatWaits(const AppSession& app)
{
    size_t nodes = 0;
    const double tree = secondsOf([&] { nodes = app.resourceTree().size(); });
    const double index = secondsOf([&] { app.xmlReferences(); });
    std::printf("resource tree: %zu items made in %.2f ms; references of %zu compiled XML files indexed in %.2f ms\n",
                nodes, tree * 1000, CompiledXmlFiles(app.file()).size(), index * 1000);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-resource-timing APP\n");
        return 2;
    }
    Expected<std::unique_ptr<AppSession>> app = AppSession::Open(argv[1]);
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().c_str());
        return 1;
    }
    TimeOpen(argv[1], TimeTable(**app));
    TimeWhatWaits(**app);
    return 0;
}
