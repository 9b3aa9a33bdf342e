/*
 * Lays class indices out in folders, either one flat folder or a nesting by the dots in the class
 * names. By package, the classes are sorted, SegmentTree makes the folders for the name segments,
 * and joined copies that tree while merging chains of single subfolders. ArrangeClasses then fills
 * the tables from class to folder and row, which it can do only once the folders are final,
 * because classes stand below the subfolders. Folders name each other by their index in one
 * vector, where 0 is the root.
 */
#include "gui/ClassFolders.h"

#include <QtCore/QHash>

#include <algorithm>
#include <deque>
#include <utility>

namespace corvane {

namespace {

QString packageOf(const QString& className)
{
    // "com.x.Y" gives "com.x". Without a dot lastIndexOf gives -1, which is raised to 0 because
    // left() returns the whole string for a negative length.
    return className.left(std::max<qsizetype>(0, className.lastIndexOf(QLatin1Char('.'))));
}

// One folder per name segment, before any are joined: what the packages of
// the classes make, with the classes in place.
class SegmentTree {
public:
    SegmentTree() : folders(1) {}

    uint32_t FolderOf(const QString& package)
    {
        // Classes without a package get a nameless folder under the root instead of standing in
        // the root itself.
        if (package.isEmpty())
            return Child(0, QString(), QString());
        uint32_t folder = 0;
        qsizetype start = 0;
        while (start <= package.size()) {
            qsizetype end = package.indexOf(QLatin1Char('.'), start);
            if (end < 0)
                end = package.size();
            // For "com.x" this asks for "com" under the root, then for "com.x", shown as "x",
            // under that. The end of the string counts as a last dot, so start passes size() and
            // the loop ends.
            folder = Child(folder, package.left(end), package.mid(start, end - start));
            start = end + 1;
        }
        return folder;
    }

    std::vector<ClassFolder> folders;

private:
    uint32_t Child(uint32_t parent, const QString& name, const QString& segment)
    {
        // Looked up by full name, so "a.x" and "b.x" stay two folders. The root is not in the
        // table, which keeps it apart from the nameless folder.
        const auto known = byName.constFind(name);
        if (known != byName.constEnd())
            return *known;
        const auto made = uint32_t(folders.size());
        ClassFolder folder;
        folder.name = name;
        folder.shownName = segment;
        folder.parent = parent;
        folders.push_back(std::move(folder));
        // The parent is reached by index after the push, since push_back may move the folders and
        // leave an earlier reference dangling.
        folders[parent].subfolders.push_back(made);
        byName.insert(name, made);
        return made;
    }

    QHash<QString, uint32_t> byName;
};

// The segment folders copied, parents first, each folder that holds only one
// subfolder joined with that subfolder. A queue rather than recursion: a
// hostile file's class name may hold thousands of dots.
ClassFolders joined(const std::vector<ClassFolder>& segments)
{
    ClassFolders out;
    out.folders.resize(1);
    std::deque<std::pair<uint32_t, uint32_t>> pending{{0, 0}};  // (segment folder, its copy)
    while (!pending.empty()) {
        const auto [from, parent] = pending.front();
        pending.pop_front();
        std::vector<uint32_t> subfolders = segments[from].subfolders;
        std::sort(subfolders.begin(), subfolders.end(), [&](uint32_t a, uint32_t b) {
            return segments[a].shownName < segments[b].shownName;
        });
        for (uint32_t sub : subfolders) {
            QString shown = segments[sub].shownName;
            // With no classes in "com" and only "x" below it, sub moves on to "com.x" and the row
            // reads "com.x". The walk stops at a folder that has classes, or no or several
            // subfolders. The nameless folder is not joined with anything.
            while (!segments[sub].name.isEmpty() && segments[sub].classes.empty()
                   && segments[sub].subfolders.size() == 1) {
                sub = segments[sub].subfolders.front();
                shown += QLatin1Char('.') + segments[sub].shownName;
            }
            const auto made = uint32_t(out.folders.size());
            ClassFolder folder;
            folder.name = segments[sub].name;
            folder.shownName = shown;
            folder.parent = parent;
            // Read before this folder is added to its parent, so the count so far is its row.
            folder.row = uint32_t(out.folders[parent].subfolders.size());
            folder.classes = segments[sub].classes;
            out.folders.push_back(std::move(folder));
            out.folders[parent].subfolders.push_back(made);
            // Queues the folder where the walk ended, so the ones joined into it get no copy of
            // their own.
            pending.emplace_back(sub, made);
        }
    }
    return out;
}

ClassFolders byPackage(const std::vector<QString>& names, std::vector<uint32_t> shown)
{
    // Indexed by class, not by position in shown, so the comparison below can use the same index
    // for packages and names.
    std::vector<QString> packages(names.size());
    for (const uint32_t k : shown)
        packages[k] = packageOf(names[k]);
    // Each folder receives its classes in this order and so needs no sort of its own; classes of
    // equal name keep the order they came in.
    std::stable_sort(shown.begin(), shown.end(), [&](uint32_t a, uint32_t b) {
        return packages[a] != packages[b] ? packages[a] < packages[b] : names[a] < names[b];
    });
    SegmentTree segments;
    for (const uint32_t k : shown)
        segments.folders[segments.FolderOf(packages[k])].classes.push_back(k);
    return joined(segments.folders);
}

} // namespace

ClassFolders ArrangeClasses(const std::vector<QString>& names, const std::vector<uint32_t>& shown,
                            FolderLayout layout)
{
    ClassFolders arranged;
    if (layout == FolderLayout::ByPackage) {
        arranged = byPackage(names, shown);
    } else {
        arranged.folders.resize(1);
        arranged.folders.front().classes = shown;
    }
    // Sized for every class, shown or not. A class left out keeps row 0, which means nothing while
    // its folder is kNoFolder.
    arranged.folderOfClass.assign(names.size(), kNoFolder);
    arranged.rowOfClass.assign(names.size(), 0);
    for (uint32_t f = 0; f < arranged.folders.size(); ++f) {
        const ClassFolder& folder = arranged.folders[f];
        for (size_t k = 0; k < folder.classes.size(); ++k) {
            arranged.folderOfClass[folder.classes[k]] = f;
            // In a folder with 2 subfolders, the first class is at row 2.
            arranged.rowOfClass[folder.classes[k]] = uint32_t(folder.firstClassRow() + int(k));
        }
    }
    return arranged;
}

} // namespace corvane
