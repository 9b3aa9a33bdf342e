#include "session/AppSession.h"

#include "apk/AppResources.h"
#include "base/FilesBelow.h"
#include "base/MappedFile.h"
#include "listing/ListingsIndex.h"
#include "session/ProjectFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>

namespace corvane {

namespace {

// The classes a set of listings with a user's names holds, beside them.
constexpr const char* kClassListName = "classes";

// The entry completed with the index of the listings written into folder;
// left incomplete, for the next open to write anew, when some could not be.
Expected<void> CompleteEntry(CacheEntry& entry, const std::vector<ClassListingsResult>& written,
                             const std::string& folder)
{
    ListingStats stats;
    uint32_t unwritten = 0;
    for (const ClassListingsResult& result : written) {
        stats += result.stats;
        unwritten += result.unwritten;
    }
    if (unwritten > 0)
        return {};
    return entry.Complete(SaveListingsIndex(written, folder), stats.storedBytes);
}

OpenProgress stepProgress(const OpenStepProgress& progress, OpenStep step)
{
    if (!progress)
        return {};
    return [progress, step](uint32_t done, uint32_t total) { progress(step, done, total); };
}

} // namespace

AppSession::AppSession(std::string path, std::shared_ptr<const AppFile> opened, ResourceReading resources)
    : filePath(std::move(path))
    , app(std::move(opened))
{
    for (const AppDex& dex : app->dexFiles)
        dexFiles.push_back(std::make_unique<SessionDex>(dex));
    if (resources == ResourceReading::Read)
        ReadResources();
}

// The names of the app's resource ids, as its code's R class names them
// ("R.style.Theme_App" for "Theme.App"), told to every DEX file: a constant
// that loads one shows the name in its listing row.
void AppSession::ReadResources()
{
    if (!app->isArchive)
        return;
    Expected<ResourceTable> read = ReadResourceTable(*app);
    if (!read)
        return;
    resourceTable = std::move(*read);
    auto names = std::make_shared<Names::LiteralNames>();
    for (const ResourceEntry& entry : resourceTable.entries()) {
        std::string field = entry.name;
        std::replace(field.begin(), field.end(), '.', '_');
        names->emplace(entry.id, "R." + entry.type + "." + field);
    }
    for (const auto& dex : dexFiles)
        dex->names.SetLiteralNames(names);
}

AppSession::~AppSession()
{
    StopWritingListings();
    TakeWrittenListings();
    if (removesListings)
        folder.RemoveWritten();
    LetGoOfCache();
}

Expected<std::unique_ptr<AppSession>> AppSession::Open(const std::string& path, const OpenStepProgress& progress,
                                                       ResourceReading resources)
{
    auto mapping = std::make_shared<Expected<MappedFile>>(MappedFile::Open(path));
    if (!*mapping)
        return Error{mapping->error()};
    // The SHA-256 of the bytes read, which names an app's cached listings
    // and its project, is made on another core while the DEX files are read.
    std::future<std::string> hashing = std::async(std::launch::async, [mapping] {
        return Sha256Hex((*mapping)->bytes().data, (*mapping)->bytes().size);
    });
    Expected<AppFile> app =
        OpenAppBytes((*mapping)->bytes(), path, kArchiveMemoryBudget, stepProgress(progress, OpenStep::ReadingDexFiles));
    if (!app)
        return Error{app.error()};
    app->keepAlive = mapping;
    if (app->isArchive)
        (*mapping)->DropResidentPages();  // the inflated DEX files no longer need the archive's bytes in memory
    std::unique_ptr<AppSession> session(
        new AppSession(path, std::make_shared<const AppFile>(std::move(*app)), resources));
    session->pendingSha256 = std::move(hashing);
    return session;
}

Expected<std::unique_ptr<AppSession>> AppSession::OpenBytes(ByteView bytes, const std::string& name,
                                                            uint64_t memoryBudget)
{
    Expected<AppFile> app = OpenAppBytes(bytes, name, memoryBudget);
    if (!app)
        return Error{app.error()};
    return std::unique_ptr<AppSession>(
        new AppSession(name, std::make_shared<const AppFile>(std::move(*app)), ResourceReading::Read));
}

// A bare DEX file's listings go straight into the folder; an archive's into
// one folder per DEX file, named after its entry.
WriteReport AppSession::WriteListings(const ListingPlace& place, RowIndex index, const OpenStepProgress& progress,
                                      FileNames fileNames, const std::atomic<bool>* stop, MethodBodies bodies)
{
    RemoveWrittenListings();
    WriteReport report;
    // The cache holds plain listings only.
    if (place.kind == ListingPlace::Kind::Cache && bodies == MethodBodies::Plain
        && UseCache(place, progress, stop, report)) {
        indexed = true;
        if (!behind)
            IndexReferences();
        return report;
    }
    switch (place.kind) {
    case ListingPlace::Kind::Cache:  // that cannot be used: beside the file, as without one
    case ListingPlace::Kind::BesideFile:
        if (Expected<std::string> placed = folder.PrepareBeside(filePath); !placed)
            report.listingsNowhere = placed.error();
        else
            report.listingsElsewhere = *placed;
        removesListings = true;
        break;
    case ListingPlace::Kind::Folder:
        if (Expected<void> used = folder.UseFolder(place.folder); !used) {
            report.listingsNowhere = used.error();
            return report;  // a folder the caller chose: nothing is written elsewhere
        }
        break;
    case ListingPlace::Kind::NamesOnly:
        folder.UseNamesOnly();
        break;
    }
    std::vector<const Names*> names;
    for (const auto& dex : dexFiles)
        names.push_back(&dex->names);
    const std::vector<ListingJob> jobs = Jobs(index, fileNames, names, bodies);
    TakeResults(corvane::WriteListings(jobs, folder, stepProgress(progress, OpenStep::WritingListings), stop), jobs,
                report);
    report.cancelled = stop && stop->load();
    indexed = index == RowIndex::Record;
    if (!behind)
        IndexReferences();
    // Only once the listings shown are written, so as not to slow them down.
    if (entryToKeep && !report.cancelled)
        KeepInCacheMeanwhile(std::move(entryToKeep));
    entryToKeep.reset();
    return report;
}

std::vector<ListingJob> AppSession::Jobs(RowIndex index, FileNames fileNames, const std::vector<const Names*>& names,
                                         MethodBodies bodies)
{
    std::vector<ListingJob> jobs;
    for (size_t k = 0; k < dexFiles.size(); ++k) {
        const SessionDex& dex = *dexFiles[k];
        jobs.push_back({dex.bytes(), names[k], app->isArchive ? folder.AddSubfolder(dex.name()) : ListingFolder::kRoot,
                        index == RowIndex::Record, fileNames, bodies});
    }
    return jobs;
}

void AppSession::TakeResults(std::vector<ClassListingsResult> written, const std::vector<ListingJob>& jobs,
                             WriteReport& report)
{
    for (size_t k = 0; k < dexFiles.size(); ++k) {
        ClassListingsResult& listings = WrittenListings(k);
        listings = std::move(written[k]);
        const int subfolder = jobs[k].subfolder;
        WrittenFolder(k) = subfolder >= 0 ? folder.subfolderPath(subfolder)
                                          : subfolder == ListingFolder::kRoot ? folder.path() : std::string();
        if (!folder.path().empty())
            report.unwritten += listings.unwritten;
        report.stats += listings.stats;
    }
}

// The cache keeps listings with the file's own names, as every program that
// opens the file would write them: names a user gives are written to a
// folder of this session's (RewriteListings). They are written once, by
// whichever program has the entry first; another waits meanwhile.
bool AppSession::UseCache(const ListingPlace& place, const OpenStepProgress& progress, const std::atomic<bool>* stop,
                          WriteReport& report)
{
    const auto giveUp = std::chrono::steady_clock::now() + place.waitForWriter;
    const auto waitMore = [&progress, giveUp, stop] {
        if (progress)
            progress(OpenStep::WritingListings, 0, 0);
        return std::chrono::steady_clock::now() < giveUp && !(stop && stop->load());
    };
    Expected<CacheEntry> taken =
        CacheEntry::Take(place.folder, CacheKey(place), waitMore);
    if (!taken) {
        report.notCached = taken.error();
        return false;
    }
    auto entry = std::make_unique<CacheEntry>(std::move(*taken));
    report.cached = entry->folder();
    if (entry->complete()) {
        if (TakeKept(entry, report))
            return true;
        if (!entry->TakeAlone()) {
            report.notCached = entry->indexPath() + " cannot be read, and another program shows its listings";
            return false;
        }
    }
    // With names a user gave, the listings the window shows are written
    // beside the file first, as without a cache, and the app's own go into
    // the entry behind them.
    if (std::any_of(dexFiles.begin(), dexFiles.end(), [](const auto& dex) { return dex->names.anyTold(); })) {
        report.cached.clear();
        entryToKeep = std::move(entry);
        return false;
    }
    if (!WriteToCache(*entry, progress, stop, report))
        return false;
    cacheEntry = std::move(entry);
    return true;
}

bool AppSession::WriteToCache(CacheEntry& entry, const OpenStepProgress& progress, const std::atomic<bool>* stop,
                              WriteReport& report)
{
    entry.Empty();
    if (Expected<void> used = folder.UseKeptFolder(entry.listingFolder(), ListingStorage::Compressed); !used) {
        report.notCached = used.error();
        return false;
    }
    std::vector<const Names*> names;
    for (const auto& dex : dexFiles)
        names.push_back(&dex->names);
    const std::vector<ListingJob> jobs = Jobs(RowIndex::Record, FileNames::FilesOwn, names);
    std::vector<ClassListingsResult> written =
        corvane::WriteListings(jobs, folder, stepProgress(progress, OpenStep::WritingListings), stop);
    report.cancelled = stop && stop->load();
    if (!report.cancelled) {
        if (Expected<void> completed = CompleteEntry(entry, written, folder.path()); !completed)
            report.notCached = completed.error();
    }
    TakeResults(std::move(written), jobs, report);
    return true;
}

bool AppSession::ReadCachedIndex(const CacheEntry& entry)
{
    Expected<MappedFile> file = MappedFile::Open(entry.indexPath());
    if (!file)
        return false;
    std::vector<const DexModel*> models;
    for (const auto& dex : dexFiles)
        models.push_back(&dex->model());
    Expected<std::vector<ClassListingsResult>> read = ReadListingsIndex(file->bytes(), entry.listingFolder(), models);
    if (!read)
        return false;
    for (size_t k = 0; k < dexFiles.size(); ++k) {
        ClassListingsResult& listings = WrittenListings(k);
        listings = std::move((*read)[k]);
        const auto listed = std::find_if(listings.paths.begin(), listings.paths.end(),
                                         [](const std::string& path) { return !path.empty(); });
        WrittenFolder(k) = listed == listings.paths.end() ? entry.listingFolder()
                                                          : std::filesystem::path(*listed).parent_path().string();
    }
    return true;
}

uint32_t AppSession::RewriteListings(const std::vector<ClassRef>& classes)
{
    if (cacheEntry) {
        if (!MoveOutOfCache(classes))
            return uint32_t(classes.size());  // the cache's files are never written over
    } else if (!folder.writesFiles())
        return 0;  // listings only named have no file to write again
    return WriteClasses(classes);
}

uint32_t AppSession::WriteClasses(const std::vector<ClassRef>& classes)
{
    uint32_t unwritten = 0;
    for (size_t d = 0; d < dexFiles.size(); ++d) {
        std::vector<uint32_t> ofDex;
        for (const ClassRef& c : classes) {
            if (c.dex == d)
                ofDex.push_back(c.classIndex);
        }
        if (!ofDex.empty())
            unwritten += RewriteClassListings(dexFiles[d]->bytes(), dexFiles[d]->names, ofDex, dexFiles[d]->listings.paths);
    }
    return unwritten;
}

// The thread has the session to itself but for what the views read (each
// DEX file's listings and folder, the references), which it leaves alone:
// what it writes of those is kept apart and made the session's once it has
// ended. The SHA-256 is made first, as both the thread and the window ask
// for it.
void AppSession::StartWritingListings(const ListingPlace& place, RowIndex index, WritingCalls calls)
{
    StopWritingListings();
    TakeWrittenListings();
    sha256();
    behind = std::make_unique<WrittenBehind>();
    behind->listings.resize(dexFiles.size());
    behind->folders.resize(dexFiles.size());
    stopWriting = false;
    writing = std::async(std::launch::async, [this, place, index, calls = std::move(calls)] {
        const OpenStepProgress progress = [&calls](OpenStep step, uint32_t done, uint32_t total) {
            if (step == OpenStep::WritingListings && calls.progress)
                calls.progress(done, total);
        };
        if (calls.starting)
            calls.starting();
        WriteReport report = WriteListings(place, index, progress, FileNames::FilesOwn, &stopWriting);
        if (calls.done)
            calls.done();
        return report;
    });
}

std::optional<WriteReport> AppSession::TakeKeptListings(const ListingPlace& place)
{
    if (place.kind != ListingPlace::Kind::Cache)
        return std::nullopt;
    Expected<CacheEntry> taken = CacheEntry::Take(place.folder, CacheKey(place), [] { return false; });
    if (!taken || !taken->complete())
        return std::nullopt;  // an entry taken alone, to be written, is let go of here
    auto entry = std::make_unique<CacheEntry>(std::move(*taken));
    RemoveListings();
    WriteReport report;
    if (!TakeKept(entry, report))
        return std::nullopt;
    indexed = true;
    IndexReferences();
    return report;
}

bool AppSession::TakeKept(std::unique_ptr<CacheEntry>& entry, WriteReport& report)
{
    if (!ReadCachedIndex(*entry))
        return false;
    report.cached = entry->folder();
    report.fromCache = true;
    cacheEntry = std::move(entry);
    return true;
}

WriteReport AppSession::TakeWrittenListings()
{
    if (!writing.valid())
        return {};
    WriteReport report = writing.get();
    for (size_t k = 0; k < dexFiles.size(); ++k) {
        dexFiles[k]->listings = std::move(behind->listings[k]);
        dexFiles[k]->folder = std::move(behind->folders[k]);
    }
    behind.reset();
    IndexReferences();
    return report;
}

void AppSession::RemoveListings()
{
    StopWritingListings();
    TakeWrittenListings();
    RemoveWrittenListings();
}

void AppSession::RemoveWrittenListings()
{
    folder.RemoveWritten();
    removesListings = false;
    LetGoOfCache();
}

// Written with the same names, the same classes read the same: a set kept
// under a key of the names stands for them, with the list of its classes.
// One whose list does not fit the app, or that lacks a file (removed by
// hand), is not taken.
uint32_t AppSession::WriteNamedListings(const std::function<std::vector<ClassRef>()>& classesNamed)
{
    if (!cacheEntry)
        return RewriteListings(classesNamed());
    const std::string key = ToldNamesKey();
    if (const std::optional<std::string> kept = cacheEntry->TakeNamed(key)) {
        if (const std::optional<std::vector<ClassRef>> classes = ReadClassList(*kept + "/" + kClassListName)) {
            const std::vector<std::string> before = PathsOf(*classes);
            // A set is complete once in place: only a file removed by hand
            // is missing, and counting the files is cheaper than a stat of each.
            if (RegularFilesBelow(*kept) == PointInto(*kept, *classes, false)) {
                namedFolder = *kept;
                return 0;
            }
            RestorePaths(*classes, before);
        }
    }
    const std::vector<ClassRef> classes = classesNamed();
    if (classes.empty())
        return 0;
    const std::vector<std::string> before = PathsOf(classes);
    if (Expected<std::string> writing = cacheEntry->StartNamed()) {
        PointInto(*writing, classes, true);
        if (WriteClasses(classes) == 0
            && WriteFileWhole(*writing + "/" + kClassListName, ClassListText(classes), Durability::Unsynced)) {
            const uint64_t bytes = WrittenBytes(classes).value_or(0);
            RestorePaths(classes, before);
            // The set kept may be another program's, put there first.
            if (Expected<std::string> kept = cacheEntry->FinishNamed(*writing, key, bytes)) {
                PointInto(*kept, classes, false);
                if (WrittenBytes(classes)) {
                    namedFolder = *kept;
                    return 0;
                }
            }
        }
        RestorePaths(classes, before);
    }
    return RewriteListings(classes);
}

// One class a line: the index of its DEX file and its own.
std::string AppSession::ClassListText(const std::vector<ClassRef>& classes)
{
    std::string text;
    for (const ClassRef& c : classes)
        text += std::to_string(c.dex) + " " + std::to_string(c.classIndex) + "\n";
    return text;
}

std::optional<std::vector<ClassRef>> AppSession::ReadClassList(const std::string& path) const
{
    std::ifstream in(path);
    std::vector<ClassRef> classes;
    size_t dex = 0;
    uint32_t classIndex = 0;
    while (in >> dex >> classIndex) {
        if (dex >= dexFiles.size() || classIndex >= dexFiles[dex]->listings.paths.size()
            || classes.size() >= classCount())
            return std::nullopt;
        classes.push_back({dex, classIndex});
    }
    if (!in.eof())
        return std::nullopt;
    return classes;
}

std::vector<std::string> AppSession::PathsOf(const std::vector<ClassRef>& classes) const
{
    std::vector<std::string> paths;
    for (const ClassRef& c : classes)
        paths.push_back(ListingPathOf(c) ? *ListingPathOf(c) : std::string());
    return paths;
}

void AppSession::RestorePaths(const std::vector<ClassRef>& classes, const std::vector<std::string>& paths)
{
    for (size_t k = 0; k < classes.size(); ++k) {
        if (!paths[k].empty())
            dexFiles[classes[k].dex]->listings.paths[classes[k].classIndex] = paths[k];
    }
}

std::optional<std::string> AppSession::PlaceInCache(const std::string& path) const
{
    for (const std::string& folder : {cacheEntry->listingFolder(), namedFolder}) {
        if (!folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
            && path[folder.size()] == '/')
            return path.substr(folder.size() + 1);
    }
    return std::nullopt;
}

size_t AppSession::PointInto(const std::string& folder, const std::vector<ClassRef>& classes, bool makeFolders)
{
    std::set<std::string> made;
    size_t pointed = 0;
    for (const ClassRef& c : classes) {
        std::string* path = ListingPathOf(c);
        const std::optional<std::string> place = path ? PlaceInCache(*path) : std::nullopt;
        if (!place)
            continue;
        std::string moved = folder + "/" + *place;
        if (makeFolders) {
            if (std::string parent = moved.substr(0, moved.rfind('/')); made.insert(parent).second) {
                std::error_code error;
                std::filesystem::create_directories(parent, error);
            }
        }
        *path = std::move(moved);
        ++pointed;
    }
    return pointed;
}

const std::string* AppSession::ListingPathOf(ClassRef c) const
{
    if (c.dex >= dexFiles.size() || c.classIndex >= dexFiles[c.dex]->listings.paths.size())
        return nullptr;
    return &dexFiles[c.dex]->listings.paths[c.classIndex];
}

std::optional<uint64_t> AppSession::WrittenBytes(const std::vector<ClassRef>& classes) const
{
    uint64_t bytes = 0;
    for (const ClassRef& c : classes) {
        struct stat file {};
        const std::string* path = ListingPathOf(c);
        if (!path || ::stat(path->c_str(), &file) != 0 || !S_ISREG(file.st_mode))
            return std::nullopt;
        bytes += uint64_t(file.st_size);
    }
    return bytes;
}

std::string AppSession::ToldNamesKey() const
{
    std::string told;
    for (const auto& dex : dexFiles) {
        told += dex->name();
        told += '\n';
        dex->names.AppendTold(told);
        told += '\n';
    }
    return Sha256Hex(reinterpret_cast<const uint8_t*>(told.data()), told.size());
}

// Into a private folder under the system's temporary location, at the same
// place relative to it as in the cache; removed with the session.
bool AppSession::MoveOutOfCache(const std::vector<ClassRef>& classes)
{
    if (ownFolder.empty()) {
        std::error_code error;
        std::string made = (std::filesystem::temp_directory_path(error) / "corvane-XXXXXX").string();
        if (error || !::mkdtemp(made.data()))
            return false;
        ownFolder = made;
    }
    PointInto(ownFolder, classes, true);
    return true;
}

// The thread has what it writes of its own: the app (shared), names with
// none told, a folder and the entry; of the session, only the flag that
// stops it when the session lets go of its listings.
void AppSession::KeepInCacheMeanwhile(std::unique_ptr<CacheEntry> entry)
{
    std::vector<std::shared_ptr<const Names::LiteralNames>> literals;
    for (const auto& dex : dexFiles)
        literals.push_back(dex->names.literals());
    stopKeeping = false;
    keeping = std::async(std::launch::async, [this, file = app, entry = std::move(entry), literals] {
        ::setpriority(PRIO_PROCESS, 0, 10);  // this thread and the writers it starts
        entry->Empty();
        ListingFolder kept;
        if (!kept.UseKeptFolder(entry->listingFolder(), ListingStorage::Compressed))
            return;
        std::vector<std::unique_ptr<Names>> names;
        std::vector<ListingJob> jobs;
        for (size_t k = 0; k < file->dexFiles.size(); ++k) {
            const AppDex& dex = file->dexFiles[k];
            names.push_back(std::make_unique<Names>(dex.model()));
            names.back()->SetLiteralNames(literals[k]);
            jobs.push_back({dex.bytes(), names.back().get(), kept.AddSubfolder(dex.name), true, FileNames::FilesOwn});
        }
        const std::vector<ClassListingsResult> written = corvane::WriteListings(jobs, kept, {}, &stopKeeping);
        // An entry left incomplete is written anew by the next open.
        if (!stopKeeping)
            (void)CompleteEntry(*entry, written, kept.path());
    });
}

void AppSession::FinishKeeping()
{
    if (keeping.valid())
        keeping.get();
}

void AppSession::LetGoOfCache()
{
    entryToKeep.reset();
    stopKeeping = true;
    FinishKeeping();
    cacheEntry.reset();
    namedFolder.clear();
    if (!ownFolder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(ownFolder, error);
        ownFolder.clear();
    }
}

void AppSession::IndexRows()
{
    if (indexed)
        return;
    // The folder and the listings written stay as they are: only their rows are read.
    ListingFolder names;
    names.UseNamesOnly();
    std::vector<ListingJob> jobs;
    for (const auto& dex : dexFiles)
        jobs.push_back({dex->bytes(), &dex->names, ListingFolder::kRoot, true});
    std::vector<ClassListingsResult> written = corvane::WriteListings(jobs, names);
    for (size_t k = 0; k < dexFiles.size(); ++k) {
        ClassListingsResult& listings = dexFiles[k]->listings;
        std::vector<std::string> paths = std::move(listings.paths);
        listings = std::move(written[k]);
        if (!paths.empty())
            listings.paths = std::move(paths);
    }
    indexed = true;
    IndexReferences();
}

void AppSession::IndexReferences()
{
    std::vector<DexReferences> references;
    for (const auto& dex : dexFiles)
        references.push_back({&dex->model(), &dex->listings.references});
    appReferences = AppReferences(std::move(references));
}

RenderedClass AppSession::RenderClass(size_t dex, uint32_t classIndex) const
{
    if (dex >= dexFiles.size())
        return {};
    return corvane::RenderClass(dexFiles[dex]->bytes(), dexFiles[dex]->names, classIndex);
}

std::optional<ClassRef> AppSession::FindClass(const std::string& descriptor) const
{
    for (size_t dex = 0; dex < dexFiles.size(); ++dex) {
        if (const std::optional<uint32_t> c = FindClassDef(dexFiles[dex]->model(), descriptor))
            return ClassRef{dex, *c};
    }
    return std::nullopt;
}

const std::string& AppSession::sha256() const
{
    if (fileSha256.empty() && pendingSha256.valid())
        fileSha256 = pendingSha256.get();
    if (fileSha256.empty())
        fileSha256 = Sha256Hex(app->fileBytes.data, app->fileBytes.size);
    return fileSha256;
}

const ClassHierarchy& AppSession::hierarchy() const
{
    if (!classes)
        classes = std::make_unique<ClassHierarchy>(*this);
    return *classes;
}

const ResourceTree& AppSession::resourceTree() const
{
    if (!madeResourceTree)
        madeResourceTree = std::make_unique<ResourceTree>(resourceTable, ResourceFiles(*app));
    return *madeResourceTree;
}

const XmlReferenceIndex& AppSession::xmlReferences() const
{
    if (!madeXmlReferences)
        madeXmlReferences = std::make_unique<XmlReferenceIndex>(XmlReferenceIndex::Build(*app));
    return *madeXmlReferences;
}

void AppSession::StartOverview()
{
    if (!pendingOverview.valid() && !madeOverview)
        pendingOverview = std::async(std::launch::async, [whole = app] { return BuildAppOverview(*whole); });
}

const AppOverview& AppSession::overview() const
{
    if (!madeOverview) {
        madeOverview = std::make_unique<AppOverview>(pendingOverview.valid() ? pendingOverview.get()
                                                                              : BuildAppOverview(*app));
    }
    return *madeOverview;
}

} // namespace corvane
