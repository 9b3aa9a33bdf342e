// An app's compiled resources (resources.arsc): every resource by id with
// its type, name and a value per configuration. A value is simple (a typed
// Res_value) or a bag (a style, an attribute's definition, a plural, an
// array): a parent and a list of keyed values.
//
// Read from any bytes without failing: what does not fit in its chunk or in
// the file, what names a string or a type that is not there, is skipped and
// said in damage(), and everything else is kept.
#pragma once

#include "apk/ResourceConfig.h"
#include "apk/ResourceValue.h"
#include "base/ByteReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// One item of a bag: the attribute (or the index of an array) it sets.
struct BagItem {
    uint32_t key = 0;
    ResourceValue value;
};

struct ConfiguredValue {
    std::string config;  // the configuration's name as aapt writes it: "" for the default, "de", "night-v21"
    ResourceValue value; // of a simple entry
    bool isBag = false;
    uint32_t parent = 0; // of a bag: the style it extends; 0 for none
    std::vector<BagItem> bag;
};

struct ResourceEntry {
    uint32_t id = 0;
    std::string type;  // "layout", "string" ...
    std::string name;  // "activity_main"
    std::vector<ConfiguredValue> values;  // in the order of the table's type chunks
};

// The entries of one type of one package, which lie side by side in entries().
struct ResourceType {
    uint32_t firstId = 0;  // the package and type bytes of its ids, entry 0
    std::string name;
    size_t first = 0;      // index in entries()
    size_t count = 0;
};

struct ResourcePackage {
    uint32_t id = 0;
    std::string name;
};

class ResourceTable {
public:
    static ResourceTable Read(ByteView bytes);

    const std::vector<ResourceEntry>& entries() const { return entries_; }  // by id
    const std::vector<ResourceType>& types() const { return types_; }       // by id
    const std::vector<ResourcePackage>& packages() const { return packages_; }
    const std::vector<std::string>& damage() const { return damage_; }

    const ResourceEntry* Find(uint32_t id) const;
    // "layout/activity_main"; none for an id the table does not hold.
    std::optional<std::string> NameOf(uint32_t id) const;
    // "@layout/activity_main", or "@0x7f0b001c" for an id the table does not
    // hold; with '?' as the sigil, an attribute's reference.
    std::string ReferenceText(uint32_t id, char sigil = '@') const;
    // A value as written in a resource file, references by name.
    std::string ValueText(const ResourceValue& value) const;
    // The styles a bag extends, nearest first, as far as the table holds
    // them; a chain that comes back to a style already seen ends there.
    std::vector<uint32_t> ParentChain(uint32_t id) const;

private:
    friend class ResourceTableReader;

    std::vector<ResourceEntry> entries_;
    std::vector<ResourceType> types_;
    std::vector<ResourcePackage> packages_;
    std::vector<std::string> damage_;
    std::unordered_map<uint32_t, size_t> byId_;
};

} // namespace corvane
