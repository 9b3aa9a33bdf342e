#include "session/ListingCache.h"

#include "session/ProjectFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = ".lock";
constexpr const char* kCompleteName = "complete";  // holds the entry's size in bytes
constexpr const char* kUsedName = "used";          // its time is when the entry was last opened
constexpr const char* kNamedPrefix = "named-";      // a set of listings written with a user's names
constexpr const char* kNamedWriting = "named.new-"; // such a set being written

// A key names a folder of the cache and nothing else.
bool usableKey(const std::string& key)
{
    return !key.empty() && key.size() <= 200 && key != "." && key != ".."
        && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'
                   || c == '.' || c == '_';
           });
}

bool sameFile(int fd, const std::string& path)
{
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino
        && opened.st_dev == named.st_dev;
}

// The size an entry recorded when it was completed; nothing when it was not.
std::optional<uint64_t> completedSize(const std::string& entry)
{
    std::ifstream in(entry + "/" + kCompleteName);
    uint64_t bytes = 0;
    if (!(in >> bytes))
        return std::nullopt;
    return bytes;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// An entry's size: its own listings and index, and its named sets'; nothing
// when the entry was not completed.
std::optional<uint64_t> entrySize(const std::string& entry)
{
    std::optional<uint64_t> bytes = completedSize(entry);
    if (!bytes)
        return bytes;
    std::error_code error;
    for (fs::directory_iterator it(entry, error), end; !error && it != end; it.increment(error)) {
        if (startsWith(it->path().filename().string(), kNamedPrefix))
            *bytes += completedSize(it->path().string()).value_or(0);
    }
    return bytes;
}

// The lock of a folder of the cache held alone, when no program holds it:
// its file descriptor, to be closed once the folder is dealt with; -1 else.
int lockAlone(const std::string& folder)
{
    const std::string lockPath = folder + "/" + kLockName;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, lockPath))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Renamed first, so that a folder half removed (the program ended
// meanwhile) is never taken for a complete one: it is a leftover, for the
// next trim.
void removeFolder(const std::string& path)
{
    static std::atomic<uint32_t> removals{0};
    const std::string removing =
        path + ".removing-" + std::to_string(::getpid()) + "-" + std::to_string(removals.fetch_add(1));
    std::error_code error;
    fs::rename(path, removing, error);
    fs::remove_all(error ? path : removing, error);
}

void markUsed(const std::string& entry)
{
    const std::string used = entry + "/" + kUsedName;
    const int fd = ::open(used.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::futimens(fd, nullptr);
        ::close(fd);
    }
}

fs::file_time_type lastUsed(const std::string& entry)
{
    std::error_code error;
    const fs::file_time_type used = fs::last_write_time(entry + "/" + kUsedName, error);
    return error ? fs::last_write_time(entry, error) : used;
}

} // namespace

std::string DefaultCacheFolder()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return std::string(cache) + "/Corvane";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.cache/Corvane";
    return {};
}

// The lock is the system's own on an open file (flock): it goes with the
// program that holds it, however that program ends. A lock whose file was
// removed meanwhile (the entry trimmed away) counts for nothing: taken anew.
Expected<CacheEntry> CacheEntry::Take(const std::string& folder, const std::string& key,
                                      const std::function<bool()>& waitMore)
{
    if (folder.empty() || !usableKey(key))
        return Error{"no cache folder"};
    const std::string path = folder + "/" + key;
    const std::string lockPath = path + "/" + kLockName;
    for (;;) {
        std::error_code error;
        fs::create_directories(path, error);
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return Error{"cannot write in the cache folder " + folder};
        CacheEntry entry(path, fd);
        const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (alone || ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            if (!sameFile(fd, lockPath))
                continue;  // trimmed away meanwhile
            entry.isComplete = completedSize(path).has_value();
            // What is complete is shared with every other program showing it.
            if (alone && entry.isComplete && ::flock(fd, LOCK_SH) != 0)
                return Error{"cannot lock " + path};
            if (!alone && !entry.isComplete)
                return Error{path + " is shown by another program while incomplete"};
            markUsed(path);
            return entry;
        }
        if (!waitMore || !waitMore())
            return Error{"another program is writing " + path};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

CacheEntry::CacheEntry(CacheEntry&& other) noexcept
    : path(std::move(other.path))
    , lock(std::exchange(other.lock, -1))
    , namedLock(std::exchange(other.namedLock, -1))
    , isComplete(other.isComplete)
{
}

CacheEntry& CacheEntry::operator=(CacheEntry&& other) noexcept
{
    if (this != &other) {
        if (lock >= 0)
            ::close(lock);
        HoldNamed(std::exchange(other.namedLock, -1));
        path = std::move(other.path);
        lock = std::exchange(other.lock, -1);
        isComplete = other.isComplete;
    }
    return *this;
}

CacheEntry::~CacheEntry()
{
    HoldNamed(-1);
    if (lock >= 0)
        ::close(lock);
}

void CacheEntry::Empty()
{
    std::error_code error;
    fs::remove(path + "/" + kCompleteName, error);
    fs::remove(indexPath(), error);
    fs::remove_all(listingFolder(), error);
    RemoveNamedSets(false);  // written over listings that go now
    isComplete = false;
}

Expected<void> CacheEntry::Complete(const std::string& index, uint64_t listingBytes)
{
    if (Expected<void> written = WriteFileWhole(indexPath(), index, Durability::Unsynced); !written)
        return written;
    const uint64_t bytes = listingBytes + index.size();
    if (Expected<void> written =
            WriteFileWhole(path + "/" + kCompleteName, std::to_string(bytes) + "\n", Durability::Unsynced);
        !written)
        return written;
    isComplete = true;
    if (::flock(lock, LOCK_SH) != 0)
        return Error{"cannot lock " + path};
    return {};
}

bool CacheEntry::TakeAlone()
{
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return false;
    Empty();
    return true;
}

void CacheEntry::HoldNamed(int fd)
{
    if (namedLock >= 0)
        ::close(namedLock);
    namedLock = fd;
}

std::optional<std::string> CacheEntry::TakeNamed(const std::string& namesKey)
{
    if (!usableKey(namesKey))
        return std::nullopt;
    const std::string named = path + "/" + kNamedPrefix + namesKey;
    const std::string lockPath = named + "/" + kLockName;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Not shared while another program removes it; gone when it was removed.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 || !sameFile(fd, lockPath) || !completedSize(named)) {
        ::close(fd);
        return std::nullopt;
    }
    HoldNamed(fd);
    return named;
}

Expected<std::string> CacheEntry::StartNamed()
{
    std::string made = path + "/" + kNamedWriting + "XXXXXX";
    if (!::mkdtemp(made.data()))
        return Error{"cannot make a folder in " + path};
    const int fd = ::open((made + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        if (fd >= 0)
            ::close(fd);
        removeFolder(made);
        return Error{"cannot lock " + made};
    }
    HoldNamed(fd);
    return made;
}

Expected<std::string> CacheEntry::FinishNamed(const std::string& folder, const std::string& namesKey, uint64_t bytes)
{
    const std::string named = path + "/" + kNamedPrefix + namesKey;
    Expected<void> marked = usableKey(namesKey)
        ? WriteFileWhole(folder + "/" + kCompleteName, std::to_string(bytes) + "\n", Durability::Unsynced)
        : Expected<void>(Error{"no key for names"});
    std::error_code error;
    if (marked)
        fs::rename(folder, named, error);
    if (!marked || error) {
        // Another program kept the same set first: its is as good.
        HoldNamed(-1);
        removeFolder(folder);
        if (std::optional<std::string> kept = TakeNamed(namesKey))
            return *kept;
        return Error{marked ? "cannot put " + named + " in place" : marked.error()};
    }
    // The lock goes with its folder: from writing alone to showing with others.
    if (::flock(namedLock, LOCK_SH) != 0)
        return Error{"cannot lock " + named};
    RemoveNamedSets(true);
    return named;
}

// Sets that a program shows or writes are locked: those are kept when asked.
void CacheEntry::RemoveNamedSets(bool keepShown)
{
    std::vector<std::string> sets;
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (startsWith(name, kNamedPrefix) || startsWith(name, kNamedWriting))
            sets.push_back(it->path().string());
    }
    for (const std::string& set : sets) {
        const int fd = lockAlone(set);
        if (fd >= 0 || !keepShown)
            removeFolder(set);
        if (fd >= 0)
            ::close(fd);
    }
}

CacheTrim TrimCache(const std::string& folder, uint64_t bound, const std::string& keep)
{
    struct Found {
        std::string path;
        std::optional<uint64_t> size;
        fs::file_time_type used;
    };
    std::vector<Found> entries;
    CacheTrim trim;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (!it->is_directory(kindError) || it->is_symlink(kindError))
            continue;
        const std::string path = it->path().string();
        const Found found{path, entrySize(path), lastUsed(path)};
        if (it->path().filename() == keep)
            trim.bytesLeft += found.size.value_or(0);
        else
            entries.push_back(found);
    }
    for (const Found& entry : entries)
        trim.bytesLeft += entry.size.value_or(0);
    // Leftovers of writers that ended first, then the entries opened longest ago.
    std::sort(entries.begin(), entries.end(), [](const Found& a, const Found& b) {
        return a.size.has_value() != b.size.has_value() ? !a.size.has_value() : a.used < b.used;
    });
    for (const Found& entry : entries) {
        if (entry.size && trim.bytesLeft <= bound && bound > 0)
            break;
        const int fd = lockAlone(entry.path);
        if (fd < 0) {
            trim.inUse += 1;
            continue;
        }
        removeFolder(entry.path);
        ::close(fd);
        trim.removed += 1;
        trim.bytesLeft -= entry.size.value_or(0);
    }
    return trim;
}

} // namespace corvane
