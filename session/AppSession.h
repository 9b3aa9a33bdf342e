// session/: an opened app as every front end uses it: the window, the
// headless tool, both sides of a comparison and the tests.
//
// One opened app: its DEX files read and loaded, the names they are shown
// by, their class listings written (to a folder, or only named) with what
// every row refers to, and what follows from those: definitions, usages and
// any class's rows. Opening only reads; writing the listings is a step of its
// own, so that a window removes the previous file's listings only once the
// next file has opened.
#pragma once

#include "apk/AppOverview.h"
#include "app/AppFile.h"
#include "base/Expected.h"
#include "apk/ResourceTable.h"
#include "apk/XmlReferences.h"
#include "dex/Names.h"
#include "listing/ClassListings.h"
#include "listing/ClassRendering.h"
#include "listing/ListingFolder.h"
#include "refs/AppReferences.h"
#include "session/ClassHierarchy.h"
#include "session/ListingCache.h"
#include "session/ResourceTree.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// What an open is busy with, for a progress display.
enum class OpenStep { ReadingDexFiles, WritingListings };
using OpenStepProgress = std::function<void(OpenStep step, uint32_t done, uint32_t total)>;

// What a write of the listings behind a shown app tells, from its own thread:
// how many classes are written of how many (0 of 0 while it waits for
// another program that writes the same cache entry), and that it is done.
struct WritingCalls {
    std::function<void()> starting;  // before anything is written: a slow or paused writer, for tests
    std::function<void(uint32_t done, uint32_t total)> progress;
    std::function<void()> done;
};

// Where listings go: "ulk" beside the opened file (or a folder next to it),
// removed again with the session; a folder of the caller's, where they stay;
// a cache folder (session/ListingCache.h), where they are kept, compressed,
// for the next open of the same file by the same listing format, and taken
// from when they were; or nowhere, each only given the name it would have in
// a folder. Everywhere but in the cache they are text.
struct ListingPlace {
    enum class Kind { BesideFile, Folder, Cache, NamesOnly };
    Kind kind = Kind::NamesOnly;
    std::string folder;  // for Kind::Folder and Kind::Cache
    std::string format;  // for Kind::Cache: what listings written by another program version differ by
    // For Kind::Cache: how long to wait for another program that writes the
    // same entry, before writing beside the file instead.
    std::chrono::milliseconds waitForWriter{std::chrono::minutes(2)};

    static ListingPlace BesideFile() { return {Kind::BesideFile, {}, {}}; }
    static ListingPlace InFolder(std::string folder) { return {Kind::Folder, std::move(folder), {}}; }
    static ListingPlace InCache(std::string folder, std::string format)
    {
        return {Kind::Cache, std::move(folder), std::move(format)};
    }
    static ListingPlace NamesOnly() { return {Kind::NamesOnly, {}, {}}; }
};

// Whether an open reads the app's resource table, which names the resource
// ids that the code loads. Only a measurement of what that costs skips it.
enum class ResourceReading { Read, Skip };

// Whether writing the listings records what every row refers to and defines,
// which definitions and usages are answered from.
enum class RowIndex { Record, Skip };

// What writing the listings has to say, besides that it happened.
struct WriteReport {
    std::string listingsElsewhere;  // the folder, when it is not "ulk" beside the file
    std::string listingsNowhere;    // why no listing could be written at all
    std::string cached;             // the cache entry the listings are kept in
    bool fromCache = false;         // they were kept from an earlier open, not written now
    std::string notCached;          // why the cache could not be used (they were written beside the file)
    bool cancelled = false;         // stopped before every listing was written
    uint32_t unwritten = 0;         // listing files that could not be written
    ListingStats stats;             // of all DEX files together
};

// One DEX file of the open app.
struct SessionDex {
    explicit SessionDex(const AppDex& file) : file(&file), names(file.model()) {}

    const AppDex* file;
    Names names;
    ClassListingsResult listings;  // once written: per class its file, what it defines and refers to
    std::string folder;            // where its listings are; empty when nowhere

    const std::string& name() const { return file->name; }
    const DexModel& model() const { return file->model(); }
    ByteView bytes() const { return file->bytes(); }
};

class AppSession {
public:
    // Reads the file at path (a DEX file or an archive, told apart by its
    // contents) and loads its DEX files; writes nothing. The error says why
    // it cannot be opened.
    static Expected<std::unique_ptr<AppSession>> Open(const std::string& path, const OpenStepProgress& progress = {},
                                                      ResourceReading resources = ResourceReading::Read);
    // The same for bytes that the caller keeps while the session lives.
    static Expected<std::unique_ptr<AppSession>> OpenBytes(ByteView bytes, const std::string& name,
                                                          uint64_t memoryBudget = kArchiveMemoryBudget);

    // Removes listings written beside the file; a folder of the caller's keeps them.
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // Writes every class's listing, replacing what this session wrote before.
    // Once stop is set, no more listings are begun and the report says so:
    // such a session is only fit to be let go.
    WriteReport WriteListings(const ListingPlace& place, RowIndex index, const OpenStepProgress& progress = {},
                              FileNames fileNames = FileNames::FilesOwn, const std::atomic<bool>* stop = nullptr,
                              MethodBodies bodies = MethodBodies::Plain);
    // Writes the listings of classes again, with the names told since; how
    // many could not be written. Listings kept in the cache are the file's
    // own: those of classes rewritten go to a folder of this session's, as text.
    uint32_t RewriteListings(const std::vector<ClassRef>& classes);
    // The listings of the classes that show the names told written with
    // them, for an app just opened from the cache: taken from it when an
    // open with the same names kept them there, else written there for the
    // next such open. Anywhere else as RewriteListings. The classes are
    // asked for only when they are to be written. How many could not be.
    uint32_t WriteNamedListings(const std::function<std::vector<ClassRef>()>& classesNamed);
    // An app opened with names told, before the cache had its entry, has its
    // listings written beside it with those names; its own listings are
    // meanwhile written into the entry on a thread of this session's, at a
    // low priority, so that the next open takes them. Waits until that is done.
    void FinishKeeping();
    // The listings written as WriteListings writes them, on a thread of this
    // session's, while a window already shows the app: what the session
    // says of its listings (each DEX file's listings and folder,
    // references()) stays as it was until TakeWrittenListings; the listing
    // folder is the thread's meanwhile, not to be read. Names must not be
    // told meanwhile; RenderClass shows any class at once.
    void StartWritingListings(const ListingPlace& place, RowIndex index, WritingCalls calls);
    // The listings that the cache at place keeps complete from an earlier
    // open, taken as WriteListings takes them; nothing, and nothing changed,
    // when it keeps none or another program writes them now.
    std::optional<WriteReport> TakeKeptListings(const ListingPlace& place);
    bool writingListings() const { return writing.valid(); }
    // No more listings are begun; the report taken says it was cancelled.
    void StopWritingListings() { stopWriting = true; }
    // Waits for the write started behind the app to end, and makes what it
    // wrote the session's; an empty report when none was started.
    WriteReport TakeWrittenListings();
    // Deletes the listings this session wrote, and their folders when that
    // leaves them empty; a write behind the app is stopped first.
    void RemoveListings();
    // Records what every row refers to, for a session whose listings were
    // not written with it: they are written again, only named.
    void IndexRows();
    bool rowsIndexed() const { return indexed; }

    const std::string& path() const { return filePath; }
    bool isArchive() const { return app->isArchive; }
    const AppFile& file() const { return *app; }
    size_t dexCount() const { return dexFiles.size(); }
    const SessionDex& dex(size_t dex) const { return *dexFiles[dex]; }
    // The names a DEX file is shown by, to tell it others.
    Names& names(size_t dex) { return dexFiles[dex]->names; }
    size_t classCount() const { return app->classCount(); }
    const ListingFolder& listingFolder() const { return folder; }
    // Definitions and usages across the DEX files, once rows are indexed.
    const AppReferences& references() const { return appReferences; }

    // The listing of class classIndex of DEX file dex, with its rows, through
    // the names told so far; nothing for an index past the tables.
    RenderedClass RenderClass(size_t dex, uint32_t classIndex) const;
    // Where a DEX file of the app defines the class of descriptor ("Lcom/x/Y;"):
    // the first that does; nothing when none does.
    std::optional<ClassRef> FindClass(const std::string& descriptor) const;

    // The app's resource table; empty for a DEX file alone or an app without one.
    const ResourceTable& resources() const { return resourceTable; }
    // The table's entries and the app's resource files as a tree; made when first asked for.
    const ResourceTree& resourceTree() const;
    // Where the compiled XML files name resources; made when first asked for.
    const XmlReferenceIndex& xmlReferences() const;

    // The SHA-256 of the opened file, in lower-case hex: what a project names its app by.
    const std::string& sha256() const;

    // The classes the app defines, their supertypes and members; made when first asked for.
    const ClassHierarchy& hierarchy() const;

    // What the app says of itself (manifest, signers, contents, code weight),
    // made on another thread from StartOverview on, or here when first asked.
    void StartOverview();
    const AppOverview& overview() const;

private:
    AppSession(std::string path, std::shared_ptr<const AppFile> app, ResourceReading resources);
    void IndexReferences();
    void ReadResources();
    void RemoveWrittenListings();
    // What a write behind the shown app makes, kept apart from what the
    // views read until it is taken.
    struct WrittenBehind {
        std::vector<ClassListingsResult> listings;  // per DEX file
        std::vector<std::string> folders;
    };
    ClassListingsResult& WrittenListings(size_t dex) { return behind ? behind->listings[dex] : dexFiles[dex]->listings; }
    std::string& WrittenFolder(size_t dex) { return behind ? behind->folders[dex] : dexFiles[dex]->folder; }
    std::vector<ListingJob> Jobs(RowIndex index, FileNames fileNames, const std::vector<const Names*>& names,
                                 MethodBodies bodies = MethodBodies::Plain);
    void TakeResults(std::vector<ClassListingsResult> written, const std::vector<ListingJob>& jobs,
                     WriteReport& report);
    // The listings kept in the cache, or written there now; false, with
    // report.notCached saying why, when the cache cannot be used.
    bool UseCache(const ListingPlace& place, const OpenStepProgress& progress, const std::atomic<bool>* stop,
                  WriteReport& report);
    bool ReadCachedIndex(const CacheEntry& entry);
    // The listings a complete entry keeps made the session's, the entry held
    // while they are shown; false, and nothing taken, when its index cannot be read.
    bool TakeKept(std::unique_ptr<CacheEntry>& entry, WriteReport& report);
    // The listings written into an entry that this program holds alone, and
    // the entry completed with their index unless they were cut short.
    bool WriteToCache(CacheEntry& entry, const OpenStepProgress& progress, const std::atomic<bool>* stop,
                      WriteReport& report);
    // The classes' listings moved out of the cache, to be written with other
    // names; false when no folder could be made for them.
    bool MoveOutOfCache(const std::vector<ClassRef>& classes);
    // Where a listing in the cache stands within the entry's listings (or a
    // named set of them); nothing for one elsewhere.
    std::optional<std::string> PlaceInCache(const std::string& path) const;
    // Points the classes' listings into folder, at their places in the
    // cache; how many were there.
    size_t PointInto(const std::string& folder, const std::vector<ClassRef>& classes, bool makeFolders);
    static std::string ClassListText(const std::vector<ClassRef>& classes);
    std::optional<std::vector<ClassRef>> ReadClassList(const std::string& path) const;
    std::vector<std::string> PathsOf(const std::vector<ClassRef>& classes) const;
    void RestorePaths(const std::vector<ClassRef>& classes, const std::vector<std::string>& paths);
    // The classes' listings written again, where their paths say.
    uint32_t WriteClasses(const std::vector<ClassRef>& classes);
    // The listing path of a class; nothing for one past the tables.
    const std::string* ListingPathOf(ClassRef c) const;
    std::string* ListingPathOf(ClassRef c)
    {
        return const_cast<std::string*>(std::as_const(*this).ListingPathOf(c));
    }
    // The bytes of the classes' listing files; nothing when one is missing.
    std::optional<uint64_t> WrittenBytes(const std::vector<ClassRef>& classes) const;
    std::string CacheKey(const ListingPlace& place) const
    {
        return sha256() + "-" + place.format + "-" + kCachedListingLayout;
    }
    // The names told to every DEX file, as a key of the cache.
    std::string ToldNamesKey() const;
    void LetGoOfCache();
    void KeepInCacheMeanwhile(std::unique_ptr<CacheEntry> entry);

    std::string filePath;
    std::shared_ptr<const AppFile> app;  // shared with the thread that makes the overview
    std::vector<std::unique_ptr<SessionDex>> dexFiles;
    ListingFolder folder;
    std::unique_ptr<CacheEntry> cacheEntry;  // held while its listings are shown
    std::string ownFolder;                   // of this session's listings moved out of the cache
    std::string namedFolder;                 // of the cache's listings with the names told at the open
    ResourceTable resourceTable;
    bool removesListings = false;  // they were written beside the file, as a cache of this session
    bool indexed = false;
    AppReferences appReferences;
    mutable std::unique_ptr<ClassHierarchy> classes;
    mutable std::unique_ptr<ResourceTree> madeResourceTree;
    mutable std::unique_ptr<XmlReferenceIndex> madeXmlReferences;
    mutable std::string fileSha256;
    mutable std::future<std::string> pendingSha256;  // being made from the bytes that the app holds
    mutable std::future<AppOverview> pendingOverview;
    std::unique_ptr<CacheEntry> entryToKeep;  // held alone, to be written once the listings shown are
    std::future<void> keeping;                 // the app's own listings being written into the cache
    std::atomic<bool> stopKeeping{false};
    mutable std::unique_ptr<AppOverview> madeOverview;
    std::unique_ptr<WrittenBehind> behind;  // while listings are written behind the shown app
    std::future<WriteReport> writing;
    std::atomic<bool> stopWriting{false};
};

} // namespace corvane
