/*
 * Turns a flat list of file paths and a resource table into one numbered tree. The constructor
 * first sorts the paths into folders, then grows the node list from the root, visiting nodes in
 * order while each visit appends that node's children at the end. One node's children are added
 * without a break, so a first index and a count are enough to find them. Two maps filled last lead
 * back from a path or an entry id to its node.
 */
#include "session/ResourceTree.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace corvane {

namespace {

// Sorts indices, not the things they stand for, so other indices to those things stay good. Items
// with equal names keep the order they had.
template <typename Name> void sortByName(std::vector<uint32_t>& items, Name&& nameOf)
{
    std::stable_sort(items.begin(), items.end(), [&](uint32_t a, uint32_t b) { return nameOf(a) < nameOf(b); });
}

} // namespace

ResourceTree::ResourceTree(const ResourceTable& table, std::vector<std::string> resourceFiles)
    : files(std::move(resourceFiles))
{
    // Must come before the nodes are grown: the root's children are read from folders[0], which
    // this call makes.
    PlaceFiles();
    nodes.push_back({});
    // Breadth first: each node's children are added together, right after
    // the nodes added before them.
    for (uint32_t n = 0; n < nodes.size(); ++n)
        AddChildren(table, n);
    // Should two nodes have the same path or id, emplace keeps the first one in node order.
    for (uint32_t n = 0; n < nodes.size(); ++n) {
        if (nodes[n].kind == ResourceNode::Kind::File)
            fileNodes.emplace(files[nodes[n].item], n);
        else if (nodes[n].kind == ResourceNode::Kind::Entry)
            entryNodes.emplace(table.entries()[nodes[n].item].id, n);
    }
}

// Folders are made from the paths' parts; an empty part ("res//a.png") makes none.
void ResourceTree::PlaceFiles()
{
    folders.emplace_back();
    names.emplace_back();
    fileNames.reserve(files.size());
    // A folder by its parent and its own name: a deep path costs as much as it is long.
    std::map<std::pair<uint32_t, std::string_view>, uint32_t> folderOf;
    for (uint32_t f = 0; f < files.size(); ++f) {
        const std::string& path = files[f];
        uint32_t folder = 0;
        size_t start = 0;
        for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
            if (slash == start)
                continue;
            // The view points into the string in files, which stays put for as long as the map is
            // used. For "res/raw/a.bin" the loop makes res under folder 0, then raw under res, and
            // leaves start at 8 for the name a.bin.
            const std::string_view name = std::string_view(path).substr(start, slash - start);
            const auto [place, added] = folderOf.emplace(std::pair(folder, name), uint32_t(folders.size()));
            if (added) {
                folders[folder].subfolders.push_back(place->second);
                folders.emplace_back();
                names.push_back(path.substr(start, slash - start));
            }
            folder = place->second;
        }
        fileNames.push_back(path.substr(start));
        folders[folder].files.push_back(f);
    }
    for (Folder& folder : folders) {
        sortByName(folder.subfolders, [this](uint32_t k) -> const std::string& { return names[k]; });
        sortByName(folder.files, [this](uint32_t k) -> const std::string& { return fileNames[k]; });
    }
}

void ResourceTree::AddChild(uint32_t parent, ResourceNode::Kind kind, uint32_t item)
{
    // Adding can move the whole vector, so the references used here are taken after it. The row is
    // the parent's count before it goes up: 0 for the first child.
    ResourceNode& node = nodes.emplace_back();
    node.kind = kind;
    node.parent = parent;
    node.row = nodes[parent].childCount++;
    node.item = item;
}

void ResourceTree::AddChildren(const ResourceTable& table, uint32_t n)
{
    nodes[n].firstChild = uint32_t(nodes.size());
    // Copied out because AddChild may move the nodes, which would leave a reference to this one
    // dangling.
    const ResourceNode::Kind kind = nodes[n].kind;
    const uint32_t item = nodes[n].item;
    switch (kind) {
    case ResourceNode::Kind::Root:
    case ResourceNode::Kind::Folder: {
        const Folder& folder = folders[kind == ResourceNode::Kind::Root ? 0 : item];
        for (const uint32_t sub : folder.subfolders)
            AddChild(n, ResourceNode::Kind::Folder, sub);
        for (const uint32_t file : folder.files)
            AddChild(n, ResourceNode::Kind::File, file);
        if (kind == ResourceNode::Kind::Root) {
            std::vector<uint32_t> types(table.types().size());
            for (uint32_t t = 0; t < types.size(); ++t)
                types[t] = t;
            sortByName(types, [&](uint32_t t) -> const std::string& { return table.types()[t].name; });
            for (const uint32_t t : types)
                AddChild(n, ResourceNode::Kind::Type, t);
        }
        return;
    }
    case ResourceNode::Kind::Type: {
        const ResourceType& type = table.types()[item];
        std::vector<uint32_t> entries(type.count);
        for (uint32_t k = 0; k < type.count; ++k)
            entries[k] = uint32_t(type.first + k);
        sortByName(entries, [&](uint32_t e) -> const std::string& { return table.entries()[e].name; });
        for (const uint32_t e : entries)
            AddChild(n, ResourceNode::Kind::Entry, e);
        return;
    }
    case ResourceNode::Kind::Entry:
        // A value's item counts from 0 within its entry, so the entry itself has to be found
        // through the node's parent.
        for (uint32_t v = 0; v < table.entries()[item].values.size(); ++v)
            AddChild(n, ResourceNode::Kind::Value, v);
        return;
    case ResourceNode::Kind::File:
    case ResourceNode::Kind::Value:
        return;
    }
}

const std::string& ResourceTree::name(const ResourceNode& node) const
{
    static const std::string none;
    if (node.kind == ResourceNode::Kind::Folder)
        return names[node.item];
    if (node.kind == ResourceNode::Kind::File)
        return fileNames[node.item];
    return none;
}

std::optional<uint32_t> ResourceTree::FileNode(const std::string& path) const
{
    const auto found = fileNodes.find(path);
    return found == fileNodes.end() ? std::nullopt : std::optional<uint32_t>(found->second);
}

std::optional<uint32_t> ResourceTree::EntryNode(uint32_t id) const
{
    const auto found = entryNodes.find(id);
    return found == entryNodes.end() ? std::nullopt : std::optional<uint32_t>(found->second);
}

} // namespace corvane
