#include "listing/ListingFolder.h"

#include "base/Utf.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Most file systems refuse names longer than 255 bytes.
constexpr size_t kMaxFileNameBytes = 255;
// How much of a refused name its substitute keeps.
constexpr size_t kSubstituteStartBytes = 120;

// The absolute form of path with "." and ".." worked out and no separator at
// the end, as the folder is named in messages.
std::string cleanAbsolute(const std::string& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        absolute = path;
    std::string clean = absolute.lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean;
}

bool exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool canWriteIn(const std::string& folder)
{
    std::string probe = folder + "/.corvane-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

std::string temporaryLocation()
{
    std::error_code error;
    const fs::path location = fs::temp_directory_path(error);
    return cleanAbsolute(error ? std::string("/tmp") : location.string());
}

// Upper then lower case, per character of the UTF-8 name: names that differ
// only so share a file where the file system ignores case. Unicode's case
// tables come from the C library's UTF-8 locale.
std::string withoutCase(const std::string& name)
{
    // Nearly every class name is ASCII: byte by byte.
    std::string folded(name);
    bool ascii = true;
    for (char& c : folded) {
        if ((unsigned char)c >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
    if (ascii)
        return folded;
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    folded.clear();
    folded.reserve(name.size());
    for (size_t at = 0, length = 0; at < name.size(); at += length) {
        const char32_t c = DecodeUtf8At(name, at, length);
        if (c == kNotUtf8)
            folded += name[at];
        else if (c < 0x80)
            folded += char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        else
            AppendUtf8(folded, unicode ? char32_t(::towlower_l(::towupper_l(wint_t(c), unicode), unicode)) : c);
    }
    return folded;
}

// The readable start of a refused name: at most 120 bytes of its characters,
// with bytes that are not UTF-8 left out and separators and control
// characters as '_'.
std::string substituteStart(const std::string& raw)
{
    const std::string_view head(raw.data(), std::min(raw.size(), kSubstituteStartBytes));
    std::string start;
    for (size_t at = 0, length = 0; at < head.size(); at += length) {
        const char32_t c = DecodeUtf8At(head, at, length);
        if (c == kNotUtf8 || c == 0xFFFD)
            continue;
        const bool unsafe = c == '/' || c == '\\' || c < 0x20 || c == 0x7F;
        AppendUtf8(start, unsafe ? U'_' : c);
    }
    return start;
}

} // namespace

ListingFolder::ListingFolder(std::string extension) : extension(std::move(extension)) {}
ListingFolder::~ListingFolder() { Unlock(); }

Expected<void> ListingFolder::UseFolder(const std::string& folder)
{
    RemoveWritten();
    const std::string absolute = cleanAbsolute(folder);
    madeDir = !exists(absolute);
    std::error_code error;
    fs::create_directories(absolute, error);
    if (!isFolder(absolute) || !canWriteIn(absolute)) {
        madeDir = false;
        return Error{"cannot write listings to " + absolute};
    }
    dir = absolute;
    return {};
}

Expected<void> ListingFolder::UseKeptFolder(const std::string& folder, ListingStorage storage)
{
    Expected<void> used = UseFolder(folder);
    keepsFiles = bool(used);
    fileStorage = used ? storage : ListingStorage::Text;
    return used;
}

void ListingFolder::UseNamesOnly()
{
    RemoveWritten();
    namesOnly = true;
}

// The lock is the system's own on an open file: it goes with the program
// that holds it, however that program ends, and a lock file left behind is
// simply taken over. The file says which program holds it.
bool ListingFolder::Lock()
{
    const std::string path = dir + "/" + kLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A holder that was just leaving may have removed the file this opened:
    // the lock only counts on the file that is still there.
    struct stat opened {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0
        || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
        ::close(fd);
        return false;
    }
    // Who holds it is for people who look; the lock holds without it.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string holder = std::to_string(::getpid()) + "\ncorvane\n" + host + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, holder.data(), holder.size());
    }
    lockFile = fd;
    return true;
}

void ListingFolder::Unlock()
{
    if (lockFile < 0)
        return;
    ::unlink((dir + "/" + kLockName).c_str());
    ::close(lockFile);
    lockFile = -1;
}

// Two running programs never share a folder: the second to open a file in
// a folder writes its listings beside the first's, in "ulk-2" and so on. A
// lock file inside says which program has a folder; the lock of a program
// that has ended is taken over.
Expected<std::string> ListingFolder::PrepareBeside(const std::string& dexPath)
{
    const std::string beside = joined(fs::path(cleanAbsolute(dexPath)).parent_path().string(), "ulk");
    for (int n = 1; n <= kMostFoldersBeside; ++n) {
        const std::string candidate = n == 1 ? beside : beside + "-" + std::to_string(n);
        if (!UseFolder(candidate))
            break;  // a folder that cannot be written: the others beside it cannot either
        if (Lock())
            return n == 1 ? std::string() : dir;
        RemoveWritten();
    }

    const std::string temporary = temporaryLocation();
    std::string made = joined(temporary, "corvane-XXXXXX");
    if (::mkdtemp(made.data())) {
        if (UseFolder(made)) {
            madeDir = true;
            return dir;
        }
        ::rmdir(made.c_str());
    }
    dir.clear();
    return Error{"listings cannot be written: neither " + beside + " nor a folder under " + temporary
                 + " can be written"};
}

// A name the file system takes for raw plus suffix, unique without case among
// used, so that two never share a file even where the file system ignores
// case. A name that cannot be one (too long, a path, a control character,
// not UTF-8, a dot or two) gets a substitute that keeps a readable start.
std::string ListingFolder::UniqueName(const std::string& raw, const std::string& suffix, uint32_t index,
                                      NameSet& used)
{
    std::string name;
    const bool controlCharacters =
        std::any_of(raw.begin(), raw.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
    const bool dots = raw == "." || raw == "..";  // the folder itself and its parent: no folder's name
    const bool usable = !raw.empty() && !(suffix.empty() && dots) && raw.size() + suffix.size() <= kMaxFileNameBytes
        && raw.find('/') == std::string::npos && raw.find('\\') == std::string::npos && !controlCharacters
        && IsValidUtf8(raw);
    if (usable)
        name = raw + suffix;
    std::string key = withoutCase(name);
    if (name.empty() || used.count(key)) {
        const std::string start = substituteStart(raw);
        name = start + "~" + std::to_string(index) + suffix;
        key = withoutCase(name);
        for (int extra = 2; used.count(key); ++extra) {
            name = start + "~" + std::to_string(index) + "~" + std::to_string(extra) + suffix;
            key = withoutCase(name);
        }
    }
    used.insert(std::move(key));
    return name;
}

int ListingFolder::AddSubfolder(const std::string& name)
{
    if (dir.empty() && !namesOnly)
        return kNoFolder;
    Folder folder;
    const std::string folderName = UniqueName(name, std::string(), uint32_t(subfolders.size()), rootNames);
    if (namesOnly) {
        folder.path = folderName;
        subfolders.push_back(std::move(folder));
        return int(subfolders.size()) - 1;
    }
    folder.path = dir + "/" + folderName;
    folder.made = !exists(folder.path);
    if (::mkdir(folder.path.c_str(), 0777) != 0 && !isFolder(folder.path))
        return kNoFolder;
    subfolders.push_back(std::move(folder));
    return int(subfolders.size()) - 1;
}

std::string ListingFolder::Reserve(int subfolder, uint32_t classIndex, const std::string& className)
{
    if ((dir.empty() && !namesOnly) || subfolder < kRoot || subfolder >= int(subfolders.size()))
        return {};
    const bool inRoot = subfolder == kRoot;
    Folder* folder = inRoot ? nullptr : &subfolders[size_t(subfolder)];
    NameSet& used = inRoot ? rootNames : folder->usedNames;
    const std::string name = UniqueName(className, extension, classIndex, used);
    const std::string& base = inRoot ? dir : folder->path;
    if (namesOnly)
        return base.empty() ? name : base + "/" + name;
    std::string path = base + "/" + name;
    written.push_back(path);
    if (folder)
        folder->wroteIn = true;
    return path;
}

void ListingFolder::RemoveWritten()
{
    if (keepsFiles) {
        written.clear();
        madeDir = false;
        subfolders.clear();
    }
    keepsFiles = false;
    fileStorage = ListingStorage::Text;
    for (const std::string& path : written)
        ::unlink(path.c_str());
    Unlock();  // and removes the lock file
    // Folders go only when that leaves them empty: rmdir refuses, as it should, otherwise.
    for (const Folder& folder : subfolders) {
        if (folder.made || folder.wroteIn)
            ::rmdir(folder.path.c_str());
    }
    if ((madeDir || !written.empty() || !subfolders.empty()) && !dir.empty())
        ::rmdir(dir.c_str());
    written.clear();
    rootNames.clear();
    subfolders.clear();
    madeDir = false;
    namesOnly = false;
    dir.clear();
}

} // namespace corvane
