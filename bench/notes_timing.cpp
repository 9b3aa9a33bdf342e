// Times what the user's notes cost in the window: renaming the app's most
// used class (every view showing the new name), undoing it, and opening the
// app with a project of 10,000 names and 1,000 comments against opening it
// without one, in turns.
// Usage: corvane-notes-timing FILE   (an app or a DEX file; QT_QPA_PLATFORM=offscreen works)
#include "BenchSupport.h"

#include "gui/MainWindow.h"
#include "gui/NoteActions.h"
#include "session/DexLookup.h"
#include "session/ListingCache.h"
#include "session/ProjectFile.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <unordered_set>

using namespace corvane;

namespace {

using bench::secondsOf;
using bench::median;

std::unordered_set<std::string> DefinedClasses(const AppSession& app)
{
    std::unordered_set<std::string> defined;
    for (size_t dex = 0; dex < app.dexCount(); ++dex) {
        const DexModel& model = app.dex(dex).model();
        for (const ClassEntry& entry : model.classes)
            if (const std::string* descriptor = TypeDescriptor(model, entry.class_idx))
                defined.insert(*descriptor);
    }
    return defined;
}

// The class of the app named by the most other classes' listings.
std::pair<Target, size_t> MostUsedClass(const Corvane& window, const std::unordered_set<std::string>& defined)
{
    const DexModel& model = window.openApp()->dex(0).model();
    std::pair<Target, size_t> best{{TargetKind::Type, 0}, 0};
    for (const ClassEntry& entry : model.classes) {
        const std::string* descriptor = TypeDescriptor(model, entry.class_idx);
        if (!descriptor || !defined.count(*descriptor))
            continue;
        std::set<std::pair<size_t, uint32_t>> users;
        for (const Use& use : window.references().Usages(0, {TargetKind::Type, entry.class_idx}))
            users.insert({use.at.dex, use.at.classIndex});
        if (users.size() > best.second)
            best = {{TargetKind::Type, entry.class_idx}, users.size()};
    }
    return best;
}

void TimeRename(Corvane& window)
{
    const auto [target, users] = MostUsedClass(window, DefinedClasses(*window.openApp()));
    NoteActions& notes = window.notes();
    notes.setQuestions([](const QString&, const QString&) { return std::optional<QString>("RenamedForTiming"); },
                       nullptr, nullptr, nullptr);
    const double rename = secondsOf([&] { notes.RenameTarget(0, target); });
    const double undo = secondsOf([&] { notes.notes().history().undo(); });
    std::printf("rename of the class named by most others (%zu classes): shown everywhere in %.3f s, undone in %.3f s\n",
                users, rename, undo);
}

// Names for fields (then classes) of the app, and comments on the heads of
// its methods, as many as asked: a project as a long study leaves one.
Project LargeProject(const AppSession& app, size_t names, size_t comments)
{
    const std::unordered_set<std::string> defined = DefinedClasses(app);
    Project project;
    size_t given = 0;
    for (size_t dex = 0; dex < app.dexCount() && given < names; ++dex) {
        const DexLookup lookup(app.dex(dex).model());
        for (uint32_t k = 0; k < app.dex(dex).model().fields.size() && given < names; ++k)
            if (const auto key = lookup.FieldKey(k); key && defined.count(key->owner))
                given += project.fieldNames.emplace(*key, "named" + std::to_string(given)).second;
        for (uint32_t k = 0; k < app.dex(dex).model().methods.size() && project.comments.size() < comments; ++k)
            if (const auto key = lookup.MethodKey(k); key && defined.count(key->owner) && key->name != "<init>"
                && key->name != "<clinit>")
                project.comments.emplace(Anchor{Anchor::Kind::MethodHead, key->owner, *key, 0}, "studied");
    }
    for (const std::string& descriptor : defined) {
        if (given >= names)
            break;
        project.classNames.emplace(descriptor, "named.C" + std::to_string(given++));
    }
    return project;
}

// No other window shows the app meanwhile, so that every open is a first one.
// Until the window shows the app's tree, and until it has also done what it
// leaves for then (the names' clash check, the bookmark list, the overview):
// the second is what the user waits for before typing. The project is beside
// the app before and after.
void TimeOpens(const QString& path, const Project& project, const std::string& beside, bool again)
{
    const std::string aside = beside + ".aside";
    std::vector<double> shownWith, shownWithout, idleWith, idleWithout;
    if (again) {
        std::rename(beside.c_str(), aside.c_str());
        ClearCache(DefaultCacheFolder());
        Corvane filling;
        filling.OpenFile(path);
    }
    for (int round = 0; round < 15; ++round) {
        // Which comes first alternates: the second of two opens in a row runs faster.
        for (const bool withProject : {round % 2 == 1, round % 2 == 0}) {
            std::rename(withProject ? aside.c_str() : beside.c_str(), withProject ? beside.c_str() : aside.c_str());
            if (!again)
                ClearCache(DefaultCacheFolder());  // each open is a first open
            Corvane window;
            window.resize(1200, 800);
            window.show();
            QApplication::processEvents();
            QElapsedTimer shown;
            shown.start();
            const double idle = secondsOf([&] {
                window.OpenFile(path);
                (withProject ? shownWith : shownWithout).push_back(double(shown.nsecsElapsed()) / 1e9);
            });
            (withProject ? idleWith : idleWithout).push_back(idle);
        }
    }
    std::rename(aside.c_str(), beside.c_str());  // where the next timing looks for it
    // Each round's two opens are a pair: the median of their ratios weighs
    // less what the machine does meanwhile than the ratio of the medians.
    const auto print = [&](const char* until, const std::vector<double>& with, const std::vector<double>& without) {
        std::vector<double> ratios;
        for (size_t k = 0; k < with.size(); ++k)
            ratios.push_back(with[k] / without[k]);
        std::printf("open%s with a project of %zu names and %zu comments, %s: %.1f ms, without %.1f ms, ratio %.2f "
                    "(medians of %zu, in turns)\n",
                    again ? " again from the cache" : "", project.fieldNames.size() + project.classNames.size(),
                    project.comments.size(), until, median(with) * 1000, median(without) * 1000, median(ratios),
                    with.size());
    };
    print("to the tree", shownWith, shownWithout);
    print("until idle", idleWith, idleWithout);
}


void TimeOpenWithProject(const QString& path, const Project& project, const std::string& sha256)
{
    const std::string beside = ProjectPathBeside(path.toStdString());
    const ProjectFile file{{sha256, QFileInfo(path).fileName().toStdString()}, project};
    if (!WriteProjectFile(beside, file)) {
        std::fprintf(stderr, "project not written\n");
        return;
    }
    // First opens (the cache emptied before each), then opens again from
    // the cache that an open without the project filled.
    for (const bool again : {false, true})
        TimeOpens(path, project, beside, again);
    std::remove(beside.c_str());
    std::remove((beside + ".aside").c_str());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const bench::PrivateCache cache;
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-notes-timing FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QFile::remove(QString::fromStdString(ProjectPathBeside(path.toStdString())));
    Project project;
    std::string sha256;
    {
        Corvane window;
        window.resize(1200, 800);
        window.show();
        if (!window.OpenFile(path))
            return 1;
        QApplication::processEvents();
        TimeRename(window);
        QFile::remove(QString::fromStdString(ProjectPathBeside(path.toStdString())));
        project = LargeProject(*window.openApp(), 10000, 1000);
        sha256 = window.openApp()->sha256();
    }
    TimeOpenWithProject(path, project, sha256);
    return 0;
}
