// Listings of apps kept between runs, in a folder of the user's cache: one
// entry per app and listing format, named by the app's SHA-256, so that an
// app opened again shows at once and a changed app or another program
// version writes anew. An entry holds the listings (written with the app's
// own names, whatever names a user gives: those are written elsewhere), the
// index of what they record, and a lock file: the program that writes an
// entry holds it alone, and every program that shows one shares it, so that
// two programs never write one entry together and none is removed while a
// program shows it. The cache is kept under a size bound, the entries opened
// longest ago going first.
#pragma once

#include "base/Expected.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// $XDG_CACHE_HOME/Corvane, else ~/.cache/Corvane; empty when neither is known.
std::string DefaultCacheFolder();

constexpr uint64_t kDefaultCacheBound = uint64_t(4) << 30;

// How an entry keeps its listings (compressed, listing/ListingFile.h), the
// last part of every entry's key: entries kept otherwise, by an earlier
// program, are never taken for one and leave the cache as it is trimmed.
constexpr const char* kCachedListingLayout = "lz4";

class CacheEntry {
public:
    // The entry named key in the cache at folder, made when missing, locked
    // for this program: shared when it is complete, alone when it is to be
    // written. While another program writes it, waitMore is asked every
    // tenth of a second whether to wait on (false gives up). An error when
    // it cannot be had.
    static Expected<CacheEntry> Take(const std::string& folder, const std::string& key,
                                     const std::function<bool()>& waitMore = {});

    CacheEntry(CacheEntry&& other) noexcept;
    CacheEntry& operator=(CacheEntry&& other) noexcept;
    ~CacheEntry();

    // Whether its listings and index were written whole.
    bool complete() const { return isComplete; }
    // Where its listings and their index go.
    std::string listingFolder() const { return path + "/listings"; }
    std::string indexPath() const { return path + "/index"; }
    const std::string& folder() const { return path; }

    // For an entry to be written: what an earlier writer left is removed.
    void Empty();
    // The index saved (written whole, then put in place), the entry marked
    // complete with its size (the bytes its listing files hold, and the
    // index's), and the lock shared from now on.
    Expected<void> Complete(const std::string& index, uint64_t listingBytes);
    // After an index that cannot be read: the entry is to be written anew,
    // when no other program shows it.
    bool TakeAlone();

    // Listings written with names a user gave are kept in the entry too, a
    // set per key of those names, so that an app opened again with the same
    // names needs none written. Each set has a lock of its own, shared by
    // the programs that show it; the entry keeps only the latest set and
    // those shown. The folder of the complete set of namesKey, locked for
    // this program until another is taken or the entry let go; nothing
    // when there is none.
    std::optional<std::string> TakeNamed(const std::string& namesKey);
    // A new folder to write a set into, locked alone while it is written.
    Expected<std::string> StartNamed();
    // The set written into folder, of bytes in all, put in place under
    // namesKey (or the one another program put there first taken instead),
    // and every other set that no program shows removed; its folder now.
    Expected<std::string> FinishNamed(const std::string& folder, const std::string& namesKey, uint64_t bytes);

private:
    CacheEntry(std::string path, int lock) : path(std::move(path)), lock(lock) {}

    void RemoveNamedSets(bool keepShown);
    void HoldNamed(int fd);

    std::string path;
    int lock = -1;
    int namedLock = -1;  // of the named set this program shows, or writes
    bool isComplete = false;
};

struct CacheTrim {
    uint32_t removed = 0;
    uint32_t inUse = 0;        // entries a running program shows, left as they are
    uint64_t bytesLeft = 0;
};

// Removes the entries opened longest ago until the cache's complete entries
// take at most bound bytes, never the entry named keep nor one in use.
// Incomplete entries that no program holds are leftovers and go too.
CacheTrim TrimCache(const std::string& folder, uint64_t bound, const std::string& keep = {});
// Every entry that no running program shows (a bound of 0 keeps nothing).
inline CacheTrim ClearCache(const std::string& folder) { return TrimCache(folder, 0); }

} // namespace corvane
