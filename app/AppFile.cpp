#include "app/AppFile.h"

#include "base/TextFormat.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <thread>

namespace corvane {

namespace {

constexpr size_t kMagicBytes = 4;

bool startsLikeDex(std::string_view head) { return head.substr(0, kMagicBytes) == std::string_view("dex\n", 4); }
bool startsLikeZip(std::string_view head) { return head.substr(0, kMagicBytes) == std::string_view("PK\3\4", 4); }

bool endsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && std::string_view(text).substr(text.size() - end.size()) == end;
}

// "classes.dex", "classes2.dex", ...: the DEX files Android loads, in its order.
std::string appDexName(int n)
{
    return n == 1 ? std::string("classes.dex") : "classes" + std::to_string(n) + ".dex";
}

// One archive, or an APK nested in one: its entries and where they are read from.
struct OpenArchive {
    std::string prefix;  // "outer.apk!/" for a nested APK
    ZipArchive archive;
    ZipEntryReader reader;
    EntryContents contents;  // a nested APK's bytes
};

// A DEX entry found in an archive, before it is read.
struct Candidate {
    bool loadedAtInstall = false;
    const ZipEntry* entry = nullptr;
    const OpenArchive* from = nullptr;
    std::string name() const { return from->prefix + PrintableText(entry->name); }
};

// Finds the DEX entries of an archive and of the APKs nested in it.
class DexFinder {
public:
    DexFinder(AppFile& app, std::shared_ptr<InflateBudget> budget) : app(app), budget(std::move(budget)) {}

    std::vector<Candidate> FindIn(std::unique_ptr<OpenArchive> root)
    {
        std::vector<Candidate> found;
        std::vector<const ZipEntry*> appEntries;
        for (int n = 1;; ++n) {
            const auto it = std::find_if(root->archive.entries.begin(), root->archive.entries.end(),
                                         [&](const ZipEntry& e) { return e.name == appDexName(n); });
            if (it == root->archive.entries.end())
                break;
            appEntries.push_back(&*it);
            found.push_back({true, &*it, root.get()});
        }
        archives.push_back(std::move(root));
        ScanForOthers(*archives.back(), appEntries, true, found);
        return found;
    }

private:
    // Every entry whose bytes start as a DEX file's do; APKs nested at the
    // root level are opened and scanned once, no deeper.
    void ScanForOthers(OpenArchive& open, const std::vector<const ZipEntry*>& skip, bool outermost,
                       std::vector<Candidate>& found)
    {
        for (const ZipEntry& entry : open.archive.entries) {
            if (std::find(skip.begin(), skip.end(), &entry) != skip.end())
                continue;
            const Expected<std::string> head = open.reader.Peek(entry, kMagicBytes);
            if (!head) {
                if (endsWith(entry.name, ".dex"))
                    app.refusedDex.push_back(open.prefix + PrintableText(entry.name) + ": " + head.error());
                continue;
            }
            if (startsLikeDex(*head))
                found.push_back({false, &entry, &open});
            else if (outermost && startsLikeZip(*head))
                OpenNested(open, entry, found);
        }
    }

    void OpenNested(OpenArchive& outer, const ZipEntry& entry, std::vector<Candidate>& found)
    {
        std::vector<std::string> warnings;
        Expected<EntryContents> contents = outer.reader.Read(entry, budget, warnings);
        for (const std::string& warning : warnings)
            app.warnings.push_back(outer.prefix + warning);
        if (!contents)
            return;  // not a DEX file: an archive that cannot be read hides none we could show
        Expected<ZipArchive> nested = ReadZipArchive(contents->bytes());
        if (!nested)
            return;
        const std::string prefix = outer.prefix + PrintableText(entry.name) + "!/";
        for (const std::string& warning : nested->warnings)
            app.warnings.push_back(prefix + warning);
        auto open = std::make_unique<OpenArchive>(
            OpenArchive{prefix, std::move(*nested), ZipEntryReader(contents->bytes()), std::move(*contents)});
        archives.push_back(std::move(open));
        ScanForOthers(*archives.back(), {}, false, found);
    }

public:
    std::vector<std::unique_ptr<OpenArchive>> archives;

private:
    AppFile& app;
    std::shared_ptr<InflateBudget> budget;
};

// Loads the DEX files side by side, keeping their order; a failure is
// reported by the entry's name.
void loadAll(std::vector<AppDex>& read, AppFile& app)
{
    std::vector<std::optional<std::string>> failures(read.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t k = next++; k < read.size(); k = next++) {
            Expected<LoadedDex> loaded = LoadDexFile(read[k].bytes());
            if (loaded)
                read[k].loaded = std::move(*loaded);
            else
                failures[k] = read[k].name + ": " + loaded.error();
        }
    };
    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t < read.size(); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    for (size_t k = 0; k < read.size(); ++k) {
        if (failures[k])
            app.refusedDex.push_back(*failures[k]);
        else
            app.dexFiles.push_back(std::move(read[k]));
    }
}

Expected<AppFile> openArchive(ByteView bytes, const QString& displayName, uint64_t memoryBudget)
{
    const std::string file = displayName.toStdString();
    Expected<ZipArchive> archive = ReadZipArchive(bytes);
    if (!archive)
        return Error{file + ": " + archive.error()};
    AppFile app;
    app.isArchive = true;
    app.warnings = archive->warnings;
    app.fileBytes = bytes;
    app.archive = std::make_shared<const ZipArchive>(*archive);
    const auto budget = std::make_shared<InflateBudget>(memoryBudget);
    DexFinder finder(app, budget);
    const std::vector<Candidate> candidates =
        finder.FindIn(std::make_unique<OpenArchive>(OpenArchive{{}, std::move(*archive), ZipEntryReader(bytes), {}}));
    if (candidates.empty() && app.refusedDex.empty())
        return Error{file + ": the archive holds no DEX file"};

    std::vector<AppDex> read;
    for (const Candidate& candidate : candidates) {
        std::vector<std::string> warnings;
        Expected<EntryContents> contents = candidate.from->reader.Read(*candidate.entry, budget, warnings);
        for (std::string& warning : warnings)
            app.warnings.push_back(candidate.from->prefix + warning);
        if (!contents) {
            app.refusedDex.push_back(candidate.name() + ": " + contents.error());
            continue;
        }
        // A DEX file stored in a nested APK is a view into the APK's memory, which stays.
        if (!contents->ownsMemory() && candidate.from->contents.ownsMemory())
            app.nestedArchives.push_back(candidate.from->contents);
        read.push_back({candidate.name(), candidate.loadedAtInstall, std::move(*contents), {}});
    }
    loadAll(read, app);
    if (app.dexFiles.empty()) {
        std::string reasons;
        for (const std::string& refusal : app.refusedDex)
            reasons += (reasons.empty() ? "" : "; ") + refusal;
        return Error{file + ": no DEX file of the archive opens (" + reasons + ")"};
    }
    return app;
}

} // namespace

size_t AppFile::classCount() const
{
    size_t count = 0;
    for (const AppDex& dex : dexFiles)
        count += dex.model().classes.size();
    return count;
}

Expected<AppFile> OpenAppBytes(ByteView bytes, const QString& displayName, uint64_t memoryBudget)
{
    const std::string_view head(reinterpret_cast<const char*>(bytes.data), std::min<size_t>(bytes.size, kMagicBytes));
    if (startsLikeDex(head) || bytes.size < kMagicBytes) {
        // A bare DEX file: refused for the reasons its header gives, as always.
        Expected<LoadedDex> loaded = LoadDexFile(bytes);
        if (!loaded)
            return Error{displayName.toStdString() + ": " + loaded.error()};
        AppFile app;
        app.fileBytes = bytes;
        app.dexFiles.push_back({std::string(), true, EntryContents(bytes), std::move(*loaded)});
        return app;
    }
    if (LooksLikeZipArchive(bytes))
        return openArchive(bytes, displayName, memoryBudget);
    return Error{displayName.toStdString() + " is neither a DEX file nor a zip archive"};
}

Expected<AppFile> OpenApp(const QString& path)
{
    auto mapping = std::make_shared<Expected<MappedFile>>(MappedFile::Open(path));
    if (!*mapping)
        return Error{mapping->error()};
    Expected<AppFile> app = OpenAppBytes((*mapping)->bytes(), path);
    if (app) {
        app->keepAlive = mapping;
        // Inflated DEX files no longer need the archive's compressed bytes in memory.
        if (app->isArchive)
            (*mapping)->DropResidentPages();
    }
    return app;
}

} // namespace corvane
