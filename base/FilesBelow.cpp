#include "base/FilesBelow.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace corvane {

namespace {

// Deeper than any package path a listing is written at.
constexpr int kMostDepth = 256;

bool isDot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// The entry's type as the folder tells it, or as a stat of it says when the
// file system does not tell.
unsigned char typeOf(int folder, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat file {};
    if (::fstatat(folder, entry.d_name, &file, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return S_ISREG(file.st_mode) ? DT_REG : S_ISDIR(file.st_mode) ? DT_DIR : DT_UNKNOWN;
}

// Takes fd over: it is closed with its stream.
bool countBelow(int fd, int depth, uint64_t& count)
{
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    bool read = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (isDot(entry->d_name))
            continue;
        const unsigned char type = typeOf(::dirfd(folder), *entry);
        if (type == DT_REG) {
            count += depth > 0;
        } else if (type == DT_DIR) {
            const int sub = depth < kMostDepth
                ? ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                : -1;
            if (sub < 0 || !countBelow(sub, depth + 1, count)) {
                read = false;
                break;
            }
        }
    }
    ::closedir(folder);
    return read;
}

} // namespace

std::optional<uint64_t> RegularFilesBelow(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    uint64_t count = 0;
    if (!countBelow(fd, 0, count))
        return std::nullopt;
    return count;
}

} // namespace corvane
