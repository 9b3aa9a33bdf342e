// The folders the class tree shows a DEX file's classes in: one nameless
// folder in file order, or nested folders by package, one per name segment
// (com, x in com, y in x), each holding its subfolders and then its classes,
// both sorted by name. A folder that holds nothing but one subfolder is
// joined with it into one row ("com.x"), so that a deep package with a
// single path down to it costs one row, as IDEs show packages. Plain data,
// made once per arrangement; the tree model answers its rows from it.
#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace corvane {

inline constexpr uint32_t kNoFolder = ~0u;

struct ClassFolder {
    QString name;       // the package's full name ("com.x.y"); empty for the root and the default package
    QString shownName;  // its row's text: its name below its parent ("y", or "x.y" when joined); empty as name is
    uint32_t parent = kNoFolder;       // none for the root
    uint32_t row = 0;                  // its row under its parent
    std::vector<uint32_t> subfolders;  // by shown name
    std::vector<uint32_t> classes;     // class_defs indices: by name, or in file order in the flat list

    // Classes stand below the subfolders.
    int firstClassRow() const { return int(subfolders.size()); }
    int rowCount() const { return int(subfolders.size() + classes.size()); }
};

// Folder 0 is the root: no row of its own, its rows stand below the DEX file
// (or at the top of the tree for a DEX file alone). Folders follow their
// parents.
struct ClassFolders {
    std::vector<ClassFolder> folders;
    std::vector<uint32_t> folderOfClass;  // per class: the folder it stands in, or kNoFolder when not shown
    std::vector<uint32_t> rowOfClass;     // per class: its row in that folder

    bool empty() const { return folders.empty() || folders.front().rowCount() == 0; }
};

enum class FolderLayout { FileOrder, ByPackage };

// The classes shown (class_defs indices in file order) laid out; names holds
// every class's full name ("com.x.Y"), by class_defs index.
ClassFolders ArrangeClasses(const std::vector<QString>& names, const std::vector<uint32_t>& shown,
                            FolderLayout layout);

} // namespace corvane
