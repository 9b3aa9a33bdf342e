// Times what a user waits for in the window: opening a file (load, verify,
// write every listing, fill the tree) and showing its largest class listing;
// for an app, showing its largest layout and finding the usages of the
// resource its code loads most.
// Usage: corvane-gui-timing FILE   (a DEX file or an app; QT_QPA_PLATFORM=offscreen works)
#include "BenchSupport.h"

#include "gui/AppOverviewDialog.h"
#include "gui/BytecodePane.h"
#include "gui/ListingModel.h"
#include "gui/ListingProgress.h"
#include "gui/UsageResultsModel.h"
#include "gui/SearchEverywherePane.h"
#include "gui/MainWindow.h"
#include "gui/ResourcePane.h"
#include "gui/StructureDialog.h"
#include "listing/ListingText.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

#include <sys/stat.h>

namespace {

using bench::secondsOf;

// Go to definition from the first row of the listing on screen whose one target
// the app defines in another class; find usages of the most used method;
// quick open, keystroke by keystroke.
void TimeFollowingTheCode(Corvane& window)
{
    const corvane::Location here = *window.here();
    for (int row = 0; row < window.listing().rowCount(); ++row) {
        // A row that names one target: with several, the window would ask which.
        const std::vector<corvane::Target> targets = window.references().UsesAt({here.dex, here.classIndex, uint32_t(row)});
        if (targets.size() != 1)
            continue;
        for (const corvane::Target& target : targets) {
            const auto definition = window.references().Definition(here.dex, target);
            if (!definition || definition->classIndex == here.classIndex)
                continue;
            const double seconds = secondsOf([&] { window.GoToDefinition(row); });
            std::printf("go to definition: %s, in %.3f s\n",
                        qPrintable(window.listing().headerData(0, Qt::Horizontal).toString()), seconds);
            row = window.listing().rowCount();
            break;
        }
    }
    const corvane::TargetText init{corvane::TargetKind::Method, "Ljava/lang/Object;", "<init>", "()V"};
    for (size_t dex = 0; dex < window.references().dexCount(); ++dex) {
        if (const auto id = corvane::FindTarget(window.references().model(dex), init)) {
            const double seconds = secondsOf([&] { window.FindUsages(dex, {corvane::TargetKind::Method, *id}); });
            std::printf("find usages of java.lang.Object.<init>(): %d uses listed in %.3f s\n",
                        window.usages().rowCount(), seconds);
            break;
        }
    }
    const double popup = secondsOf([&] { window.QuickOpen(); });
    const int entries = window.quickOpenList().rowCount();
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("quickOpenField"));
    const QString typed = QStringLiteral("fragment");
    double slowest = 0;
    for (int k = 1; k <= typed.size(); ++k)
        slowest = std::max(slowest, secondsOf([&] { field->setText(typed.left(k)); }));
    std::printf("quick open: popup with all %d entries in %.3f s; typing \"%s\", at most %.3f s per keystroke, "
                "%d matches\n",
                entries, popup, qPrintable(typed), slowest, window.quickOpenList().rowCount());
}

// What one action took, with the events it posted: the time waited, and
// the time this thread ran. On a machine shared with other work the first
// varies with the others' load; the second says what the action costs.
struct Took {
    double wall = 0;
    double cpu = 0;
};

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

Took timeOf(const std::function<void()>& action)
{
    const double cpu = threadSeconds();
    const double wall = secondsOf(action);
    return {wall, threadSeconds() - cpu};
}

// The median and the slowest wall times of some actions, and their median
// time on the CPU, in milliseconds.
struct Spread {
    double median = 0;
    double slowest = 0;
    double cpu = 0;
};

Spread spreadOf(const std::vector<Took>& times)
{
    std::vector<double> wall, cpu;
    for (const Took& took : times) {
        wall.push_back(took.wall);
        cpu.push_back(took.cpu);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2] * 1e3, wall.back() * 1e3, cpu[cpu.size() / 2] * 1e3};
}

// The bytecode pane shown beside the largest listing, then listing rows
// selected one after another, each followed by its instruction and its
// bytes, then instructions selected, each followed by its listing row. One
// selection takes a few milliseconds, near the timer's noise: the median of
// several, spread over the class, and the slowest.
void TimeBytecodePane(Corvane& window)
{
    constexpr int kSelections = 41;
    auto* listingView = window.findChild<QTableView*>(QStringLiteral("disasmView"));
    auto* bytecodeView = window.findChild<QTableView*>(QStringLiteral("bytecodeView"));
    const double shown = secondsOf([&] { window.findChild<QAction*>(QStringLiteral("actionBytecode"))->setChecked(true); });
    const QAbstractItemModel& lines = window.bytecode().model();
    std::vector<Took> follow, lead;
    for (int k = 1; k <= kSelections; ++k) {
        const int row = window.listing().rowCount() * k / (kSelections + 1);
        follow.push_back(timeOf([&] { listingView->setCurrentIndex(window.listing().index(row, 0)); }));
    }
    for (int k = 1; k <= kSelections; ++k) {
        const int line = lines.rowCount() * k / (kSelections + 1);
        lead.push_back(timeOf([&] { bytecodeView->setCurrentIndex(lines.index(line, 0)); }));
    }
    const Spread followed = spreadOf(follow), led = spreadOf(lead);
    std::printf("bytecode pane: %d lines shown in %.3f s; a listing row followed in %.2f ms (slowest %.2f, CPU %.2f), "
                "an instruction led to its row in %.2f ms (slowest %.2f, CPU %.2f), medians of %d\n",
                lines.rowCount(), shown, followed.median, followed.slowest, followed.cpu, led.median, led.slowest,
                led.cpu, kSelections);
    window.findChild<QAction*>(QStringLiteral("actionBytecode"))->setChecked(false);
}

// Search everywhere for text, its pane open as a user sees it: the time to
// the first hits in the table, and to the search's end. The wait sleeps in
// the event loop, as the window does, leaving the cores to the search.
void TimeSearchEverywhere(Corvane& window, const QString& text)
{
    corvane::SearchEverywherePane& search = window.searchEverywhere();
    search.Open(text);
    QApplication::processEvents();
    QElapsedTimer timer;
    QEventLoop waiting;
    qint64 firstHits = -1;
    const QMetaObject::Connection shown = QObject::connect(&search.results(), &QAbstractItemModel::rowsInserted, [&] {
        if (firstHits < 0)
            firstHits = timer.nsecsElapsed();
    });
    const QMetaObject::Connection finished =
        QObject::connect(&search, &corvane::SearchEverywherePane::Finished, &waiting, &QEventLoop::quit);
    timer.start();
    search.Start();
    if (search.isRunning())
        waiting.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QObject::disconnect(shown);
    QObject::disconnect(finished);
    std::printf("search everywhere for \"%s\": %d hits in %.3f s, the first shown after %.3f s\n", qPrintable(text),
                search.results().rowCount(), seconds, double(firstHits) / 1e9);
}

// The app overview, filled and shown anew (a picture of it goes to
// $CORVANE_OVERVIEW_PICTURE when set); search everywhere for a text.
void TimeOverviewAndSearch(Corvane& window)
{
    const double overview = secondsOf([&] { window.ShowOverview(); });
    std::printf("app overview shown in %.3f s\n", overview);
    if (const QString picture = qEnvironmentVariable("CORVANE_OVERVIEW_PICTURE"); !picture.isEmpty())
        window.appOverview()->grab().save(picture);
    window.appOverview()->hide();
    TimeSearchEverywhere(window, QStringLiteral("invoke"));
}

// The largest compiled layout shown from its tree item (the Resources item
// opened first, as a user does), and then the usages of the resource id the
// code loads most: the first search also indexes what every XML file names.
void TimeResources(Corvane& window)
{
    const corvane::AppSession& app = *window.openApp();
    const corvane::ClassTreeModel& tree = window.classTree();
    auto* treeView = window.findChild<QTreeView*>(QStringLiteral("fileView"));
    const QModelIndex resources = tree.ResourceItem(corvane::ResourceTree::kRoot);
    if (!resources.isValid())
        return;
    const double opened = secondsOf([&] { treeView->expand(resources); });
    std::string layout;
    uint64_t layoutSize = 0;
    for (const corvane::ZipEntry& entry : app.file().archive->entries) {
        if (entry.name.rfind("res/layout", 0) == 0 && entry.uncompressedSize > layoutSize) {
            layout = entry.name;
            layoutSize = entry.uncompressedSize;
        }
    }
    std::printf("resources item opened in %.4f s (%d rows)\n", opened, tree.rowCount(resources));
    if (const std::optional<uint32_t> node = app.resourceTree().FileNode(layout)) {
        const QModelIndex item = tree.ResourceItem(*node);
        treeView->scrollTo(item);
        QApplication::processEvents();
        const double shown = secondsOf([&] { treeView->setCurrentIndex(item); });
        std::printf("largest layout %s: %llu bytes, %d lines, shown in %.4f s\n", layout.c_str(),
                    static_cast<unsigned long long>(layoutSize), window.resourceFiles().xmlText().rowCount(), shown);
    }
    uint32_t mostLoaded = 0;
    size_t loads = 0;
    for (const corvane::ResourceEntry& entry : app.resources().entries()) {
        if (const size_t uses = app.references().NamedValueUsages(entry.id).size(); uses > loads) {
            mostLoaded = entry.id;
            loads = uses;
        }
    }
    if (loads == 0)
        return;
    const double found = secondsOf([&] { window.FindResourceUsages(mostLoaded); });
    std::printf("find usages of the resource loaded most (%s): %d uses listed in %.4f s\n",
                app.resources().NameOf(mostLoaded).value_or("?").c_str(), window.usages().rowCount(), found);
}

// What the app's listings take in the cache against its DEX bytes: the
// files' bytes, and the disk blocks they hold (a small file takes a block).
void ReportCacheSize(const corvane::AppSession& app)
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!app.isArchive() || cache.isEmpty())
        return;
    uint64_t dexBytes = 0;
    for (size_t d = 0; d < app.dexCount(); ++d)
        dexBytes += app.dex(d).bytes().size;
    uint64_t bytes = 0, blocks = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it((cache + "/Corvane").toStdString(), error), end;
         !error && it != end; it.increment(error)) {
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            bytes += uint64_t(status.st_size);
            blocks += uint64_t(status.st_blocks) * 512;
        }
    }
    std::printf("cache entry: %.0f MB in files, %.0f MB in disk blocks, for %.0f MB of DEX: %.2f x, %.2f x in blocks\n",
                double(bytes) / 1e6, double(blocks) / 1e6, double(dexBytes) / 1e6, double(bytes) / double(dexBytes),
                double(blocks) / double(dexBytes));
}

} // namespace

// An app opened again in a new window: its listings are taken from the
// cache. A DEX file alone has none.
void TimeReopen(const QString& path)
{
    Corvane again;
    again.resize(1200, 800);
    again.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    if (!again.OpenFile(path) || !again.openApp()->isArchive())
        return;
    again.repaint();
    std::printf("open again, from the cache: %.3f s\n", double(timer.nsecsElapsed()) / 1e9);
}

// Everything timed on the window that opens the file first.
int TimeFirstWindow(const char* path);

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bench::PrivateCache cache;
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-gui-timing FILE\n");
        return 2;
    }
    if (const int failed = TimeFirstWindow(argv[1]))
        return failed;
    // Once that window is gone, so that the peak memory is of one window.
    TimeReopen(QString::fromLocal8Bit(argv[1]));
    return 0;
}

int TimeFirstWindow(const char* path)
{
    Corvane window;
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();

    // Until the window shows the tree: an app's overview follows it.
    QElapsedTimer timer;
    timer.start();
    if (!window.OpenFile(QString::fromLocal8Bit(path)))
        return 1;
    window.repaint();
    // An app of many classes shows its tree before its listings are
    // written: then a class is opened at once, as a user would, and the
    // listings' end waited for; the open's figure is until they are all written.
    if (window.listingProgress().state() == corvane::ListingProgress::State::Writing) {
        std::printf("tree shown: %.3f s\n", double(timer.nsecsElapsed()) / 1e9);
        auto* treeView = window.findChild<QTreeView*>(QStringLiteral("fileView"));
        const QModelIndex firstDex = window.classTree().index(0, 0);
        treeView->setCurrentIndex(window.classTree().index(window.classTree().rowCount(firstDex) / 2, 0, firstDex));
        window.repaint();
        std::printf("first listing shown: %.3f s (%d rows)\n", double(timer.nsecsElapsed()) / 1e9,
                    window.listing().rowCount());
        while (window.listingProgress().state() == corvane::ListingProgress::State::Writing)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::printf("listings all written: %.3f s\n", double(timer.nsecsElapsed()) / 1e9);
    }
    const double openSeconds = double(timer.nsecsElapsed()) / 1e9;
    QApplication::processEvents();
    ReportCacheSize(*window.openApp());

    // The class with the largest listing, of any DEX file of an app: by the
    // bytes its file takes (compressed in an app's cache), then its text's.
    const corvane::ClassTreeModel& tree = window.classTree();
    QModelIndex largest;
    qint64 largestSize = -1;
    int classes = 0;
    const auto consider = [&](const QModelIndex& item) {
        ++classes;
        const qint64 size = QFileInfo(item.data(corvane::ClassTreeModel::ListingPathRole).toString()).size();
        if (size > largestSize) {
            largestSize = size;
            largest = item;
        }
    };
    for (int row = 0; row < tree.rowCount(); ++row) {
        const QModelIndex item = tree.index(row, 0);
        if (tree.ItemAt(item).kind == corvane::TreeItem::Kind::Resource)
            continue;  // no classes there
        if (window.openApp()->isArchive()) {
            for (int k = 0; k < tree.rowCount(item); ++k)
                consider(tree.index(k, 0, item));
        } else {
            consider(item);
        }
    }
    if (const corvane::Expected<QByteArray> text =
            corvane::ReadListingText(largest.data(corvane::ClassTreeModel::ListingPathRole).toString()))
        largestSize = text->size();
    // The item is on screen, as it is when a user clicks it: the time is the listing's.
    auto* treeView = window.findChild<QTreeView*>(QStringLiteral("fileView"));
    treeView->scrollTo(largest);
    QApplication::processEvents();
    timer.restart();
    treeView->setCurrentIndex(largest);
    QApplication::processEvents();
    const double showSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Once more, after another class: the second look at a class, the common case.
    treeView->setCurrentIndex(tree.index(largest.row() == 0 ? 1 : 0, 0, largest.parent()));
    QApplication::processEvents();
    treeView->scrollTo(largest);
    QApplication::processEvents();
    timer.restart();
    treeView->setCurrentIndex(largest);
    QApplication::processEvents();
    const double againSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("open %.3f s (%d classes); largest listing %s: %lld bytes, %d rows, shown in %.3f s, again in %.3f s\n",
                openSeconds, classes, qPrintable(largest.data().toString()),
                static_cast<long long>(largestSize), window.listing().rowCount(), showSeconds, againSeconds);

    TimeBytecodePane(window);
    TimeFollowingTheCode(window);
    TimeResources(window);
    TimeOverviewAndSearch(window);

    // The strings dialog's searches for "this": the text in every listing, and the code that uses the string.
    window.findChild<QAction*>(QStringLiteral("actionString_id_item"))->trigger();
    corvane::StructureDialog* strings = window.structureDialog(corvane::StructureTableId::StringIds);
    const QAbstractItemModel* shown = strings->table()->model();
    int row = 0;
    while (row < shown->rowCount() && shown->index(row, 2).data().toString() != QLatin1String("this"))
        ++row;
    if (row == shown->rowCount())
        row = 0;  // no "this" in this file: any string will do
    if (row >= shown->rowCount())
        return 0;
    const QString text = shown->index(row, 2).data().toString();
    const double textSeconds = secondsOf([&] { strings->SearchText(row); });
    std::printf("text search for \"%s\": %d hits in %.3f s\n", qPrintable(text), strings->usages()->rowCount(),
                textSeconds);
    const double usageSeconds = secondsOf([&] { strings->SearchUsages(row); });
    std::printf("usage search for \"%s\": %d uses in %.3f s\n", qPrintable(text), strings->usages()->rowCount(),
                usageSeconds);
    return 0;
}
