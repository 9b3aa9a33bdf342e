// An app's resources as a tree for a front end to show: first the manifest
// and the res/ folder with the files under it, in folders as the archive
// names them; then the resource table's types, each type's entries and,
// below each entry, one leaf per configuration it has a value for.
//
// Nodes are numbered from the root (0), each node's children one after
// another, so that a view finds a child from its parent and row, and a
// parent from its child, without a search. A node says what it stands for
// by index (a file, a type, an entry, a value of an entry); the text is the
// front end's to make.
#pragma once

#include "apk/ResourceTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

struct ResourceNode {
    enum class Kind : uint8_t { Root, Folder, File, Type, Entry, Value };
    Kind kind = Kind::Root;
    uint32_t parent = 0;      // the root's is itself
    uint32_t row = 0;         // among its parent's children
    uint32_t firstChild = 0;
    uint32_t childCount = 0;
    // Folder: its name in names(); File: its path in files(); Type: in the
    // table's types(); Entry: in the table's entries(); Value: in its entry's values.
    uint32_t item = 0;
};

class ResourceTree {
public:
    static constexpr uint32_t kRoot = 0;

    // Nothing: an app without resources.
    ResourceTree() = default;
    // files: the archive's resource files (ResourceFiles), which the tree
    // keeps; folders and files are sorted by name, folders first, types
    // and entries by name too.
    ResourceTree(const ResourceTable& table, std::vector<std::string> files);

    // Whether there is anything to show: a file, or an entry of the table.
    bool empty() const { return nodes.size() <= 1; }
    size_t size() const { return nodes.size(); }
    const ResourceNode& node(uint32_t n) const { return nodes[n]; }
    uint32_t child(uint32_t n, uint32_t row) const { return nodes[n].firstChild + row; }

    // A folder's or a file's own name, the last part of its path.
    const std::string& name(const ResourceNode& node) const;
    // A file's path in the archive.
    const std::string& path(const ResourceNode& file) const { return files[file.item]; }
    // The node of the file at path, or of the table's entry of id; none when there is none.
    std::optional<uint32_t> FileNode(const std::string& path) const;
    std::optional<uint32_t> EntryNode(uint32_t id) const;

private:
    struct Folder {
        std::vector<uint32_t> subfolders;  // in folders, by name
        std::vector<uint32_t> files;       // in files, by name
    };
    void PlaceFiles();
    void AddChildren(const ResourceTable& table, uint32_t n);
    void AddChild(uint32_t parent, ResourceNode::Kind kind, uint32_t item);

    std::vector<std::string> files;
    std::vector<std::string> fileNames;  // per file: the last part of its path
    std::vector<std::string> names;    // per folder
    std::vector<Folder> folders;       // 0 is the archive's root, which holds the manifest and res/
    std::vector<ResourceNode> nodes;
    std::unordered_map<std::string, uint32_t> fileNodes;
    std::unordered_map<uint32_t, uint32_t> entryNodes;
};

} // namespace corvane
