// The folder that holds the class listings of the opened file, and the files
// this run wrote there. Cleanup removes only those files, and the folder only
// when that leaves it empty: a user's own files are never touched.
#pragma once

#include "base/Expected.h"
#include "listing/ListingFile.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace corvane {

class ListingFolder {
public:
    // Files made in the folder end in extension: ".ulk" for listings.
    explicit ListingFolder(std::string extension = kListingExtension);
    ~ListingFolder();
    ListingFolder(const ListingFolder&) = delete;
    ListingFolder& operator=(const ListingFolder&) = delete;

    // Listings of dexPath go to "ulk" beside it, or "ulk-2" ... when another
    // running program has that one, or, when no folder can be made or written
    // there, to a private folder under the system's temporary location. The
    // value names the folder unless it is "ulk". An error when no folder
    // could be had. Paths are the file system's bytes (UTF-8 here).
    Expected<std::string> PrepareBeside(const std::string& dexPath);
    // Listings go to folder, made when missing (the headless tool's OUTDIR).
    Expected<void> UseFolder(const std::string& folder);
    // The same for a folder whose listings outlive this run (a cache's):
    // cleanup only forgets them. They are stored as storage says.
    Expected<void> UseKeptFolder(const std::string& folder, ListingStorage storage);
    // No listing is written, but each is given the name, relative to a
    // listing folder, that it would have in one.
    void UseNamesOnly();
    bool writesFiles() const { return !dir.empty(); }
    // How listings are written into the folder: as text but in a kept folder
    // that asks for them compressed.
    ListingStorage storage() const { return fileStorage; }

    // Where listings go: the folder itself, or none at all.
    static constexpr int kRoot = -1;
    static constexpr int kNoFolder = -2;

    // A folder of its own inside this one, for the listings of one DEX file
    // of an archive, named after its entry; kNoFolder when it cannot be made.
    int AddSubfolder(const std::string& name);

    // The path of a class's listing file in the folder (kRoot) or one of its
    // subfolders, counted among the files this run writes. A class name that
    // cannot be a file name, or that an earlier class of the same folder
    // already took, gets a substitute name. Empty when there is no folder;
    // relative to the folder when only names are given out.
    std::string Reserve(int subfolder, uint32_t classIndex, const std::string& className);
    std::string Reserve(uint32_t classIndex, const std::string& className)
    {
        return Reserve(kRoot, classIndex, className);
    }

    // Deletes the files this run wrote and the folder when it is then empty;
    // a kept folder's are only forgotten.
    void RemoveWritten();

    const std::string& path() const { return dir; }
    const std::vector<std::string>& writtenFiles() const { return written; }

    const std::string& subfolderPath(int subfolder) const { return subfolders[size_t(subfolder)].path; }

    static constexpr const char* kListingExtension = ".ulk";
    static constexpr int kMostFoldersBeside = 9;
    static constexpr const char* kLockName = ".corvane.lock";

private:
    using NameSet = std::unordered_set<std::string>;  // names without case
    struct Folder {
        std::string path;
        bool made = false;    // this run created it
        bool wroteIn = false;
        NameSet usedNames;
    };
    static std::string UniqueName(const std::string& raw, const std::string& suffix, uint32_t index, NameSet& used);
    bool Lock();
    void Unlock();

    std::string extension;
    std::string dir;
    int lockFile = -1;  // held while this program uses a folder beside a file
    bool namesOnly = false;
    bool keepsFiles = false;
    ListingStorage fileStorage = ListingStorage::Text;
    bool madeDir = false;  // this run created the folder
    std::vector<std::string> written;
    NameSet rootNames;
    std::vector<Folder> subfolders;
};

} // namespace corvane
