#include "app/AppFile.h"

#include "base/TextFormat.h"
#include "base/Threads.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <thread>

namespace corvane {

namespace {

constexpr size_t kMagicBytes = 4;
// DEX files that together hold less than this are read on one thread.
constexpr uint64_t kSmallDexBytes = uint64_t(256) << 10;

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

// A candidate once read and loaded, or why not.
struct ReadDex {
    std::vector<std::string> warnings;     // about reading its entry
    std::optional<std::string> unread;     // why the entry could not be read
    std::optional<std::string> unloaded;   // why the DEX file was refused
    std::optional<AppDex> dex;
};

ReadDex readAndLoad(const Candidate& candidate, const std::shared_ptr<InflateBudget>& budget)
{
    ReadDex read;
    Expected<EntryContents> contents = candidate.from->reader.Read(*candidate.entry, budget, read.warnings);
    if (!contents) {
        read.unread = candidate.name() + ": " + contents.error();
        return read;
    }
    Expected<LoadedDex> loaded = LoadDexFile(contents->bytes());
    if (!loaded) {
        read.unloaded = candidate.name() + ": " + loaded.error();
        return read;
    }
    read.dex = AppDex{candidate.name(), candidate.loadedAtInstall, std::move(*contents), std::move(*loaded)};
    return read;
}

// Reads and loads the DEX files side by side; this thread reports progress.
std::vector<ReadDex> readAll(const std::vector<Candidate>& candidates, const std::shared_ptr<InflateBudget>& budget,
                             const OpenProgress& progress)
{
    std::vector<ReadDex> read(candidates.size());
    std::atomic<size_t> next{0};
    std::atomic<uint32_t> finished{0};
    const auto total = uint32_t(candidates.size());
    const auto work = [&](bool reports) {
        for (size_t k = next++; k < read.size(); k = next++) {
            read[k] = readAndLoad(candidates[k], budget);
            const uint32_t done = ++finished;
            if (reports && progress)
                progress(done, total);
        }
    };
    // A helper thread costs more to start than a small DEX file takes to
    // read: helpers only for an app whose DEX entries say they are large.
    // The sizes are the archive's word, and only this choice depends on it.
    uint64_t declared = 0;
    for (const Candidate& candidate : candidates)
        declared += std::min<uint64_t>(candidate.entry->uncompressedSize, kSmallDexBytes);
    const size_t threads = declared < kSmallDexBytes ? 1 : std::min(read.size(), CoreCount());
    RunOnThreads(std::max<size_t>(threads, 1), work);
    if (progress)
        progress(total, total);
    return read;
}

// The read DEX files join the app in the candidates' order; entries that
// could not be read are reported before DEX files that were refused.
void addRead(std::vector<ReadDex> read, const std::vector<Candidate>& candidates, AppFile& app)
{
    for (size_t k = 0; k < read.size(); ++k) {
        for (std::string& warning : read[k].warnings)
            app.warnings.push_back(candidates[k].from->prefix + warning);
        if (read[k].unread)
            app.refusedDex.push_back(*read[k].unread);
    }
    for (size_t k = 0; k < read.size(); ++k) {
        if (read[k].unloaded)
            app.refusedDex.push_back(*read[k].unloaded);
        if (!read[k].dex)
            continue;
        // A DEX file stored in a nested APK is a view into the APK's memory, which stays.
        const EntryContents& nested = candidates[k].from->contents;
        if (!read[k].dex->contents.ownsMemory() && nested.ownsMemory())
            app.nestedArchives.push_back(nested);
        app.dexFiles.push_back(std::move(*read[k].dex));
    }
}

Expected<AppFile> openArchive(ByteView bytes, const std::string& file, uint64_t memoryBudget,
                              const OpenProgress& progress)
{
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

    addRead(readAll(candidates, budget, progress), candidates, app);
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

Expected<AppFile> OpenAppBytes(ByteView bytes, const std::string& displayName, uint64_t memoryBudget,
                               const OpenProgress& progress)
{
    const std::string_view head(reinterpret_cast<const char*>(bytes.data), std::min<size_t>(bytes.size, kMagicBytes));
    if (startsLikeDex(head) || bytes.size < kMagicBytes) {
        // A bare DEX file: refused for the reasons its header gives, as always.
        Expected<LoadedDex> loaded = LoadDexFile(bytes);
        if (progress)
            progress(1, 1);
        if (!loaded)
            return Error{displayName + ": " + loaded.error()};
        AppFile app;
        app.fileBytes = bytes;
        app.dexFiles.push_back({std::string(), true, EntryContents(bytes), std::move(*loaded)});
        return app;
    }
    if (LooksLikeZipArchive(bytes))
        return openArchive(bytes, displayName, memoryBudget, progress);
    return Error{displayName + " is neither a DEX file nor a zip archive"};
}

Expected<AppFile> OpenApp(const std::string& path, const OpenProgress& progress)
{
    auto mapping = std::make_shared<Expected<MappedFile>>(MappedFile::Open(path));
    if (!*mapping)
        return Error{mapping->error()};
    Expected<AppFile> app = OpenAppBytes((*mapping)->bytes(), path, kArchiveMemoryBudget, progress);
    if (app) {
        app->keepAlive = mapping;
        // Inflated DEX files no longer need the archive's compressed bytes in memory.
        if (app->isArchive)
            (*mapping)->DropResidentPages();
    }
    return app;
}

} // namespace corvane
