/*
 * Reads a compiled resource table into entries sorted by id, and answers lookups by id on the
 * result. The reader walks nested chunks: the table holds strings and packages, a package holds
 * type chunks, and a type chunk holds the entries of one configuration. Values with the same id
 * from several type chunks are gathered in one entry; Finish() then sorts the entries and builds
 * the indexes that lookups use. Strings must come before the packages that use them. Damage is
 * noted and the part left out or cut to fit, while a budget bounds how much is built.
 */
#include "apk/ResourceTable.h"

#include "apk/StringPool.h"
#include "base/TextFormat.h"
#include "base/Utf.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace corvane {

namespace {

enum ChunkType : uint16_t {
    kStringPool = 0x0001,
    kTable = 0x0002,
    kPackage = 0x0200,
    kType = 0x0201,
    kTypeFlags = 0x0202,
};

// Flags of a type chunk (Android 8 and 13) and of an entry (Android 14 adds compact ones).
constexpr uint8_t kSparse = 0x01;
// With this flag an offset takes two bytes and counts in units of four bytes.
constexpr uint8_t kOffset16 = 0x02;
constexpr uint16_t kComplexEntry = 0x0001;
constexpr uint16_t kCompactEntry = 0x0008;
// Marks an absent entry among 32-bit offsets; in flagCounts it stands for a type whose flags chunk
// has not been seen.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr uint16_t kNoEntry16 = 0xFFFF;

constexpr size_t kChunkHeader = 8;
constexpr size_t kPackageHeader = 284;  // up to the key strings' last public index
constexpr size_t kTypeHeader = 20;      // up to the configuration
// Also the size of a plain entry's header, which is how Entry() and Bag() use it.
constexpr size_t kValueBytes = 8;
// An item's key of four bytes and its value of eight.
constexpr size_t kMapBytes = 12;
constexpr size_t kMaxDamage = 64;
constexpr size_t kMaxParents = 64;

std::string hex(uint32_t value)
{
    std::string text = "0x";
    AppendHexDigits(text, value, HexCase::Lower, 8);
    return text;
}

// A chunk's place and its header's fields, once checked to lie in its parent.
struct Chunk {
    size_t at = 0;
    size_t size = 0;
    uint16_t type = 0;
    uint16_t header = 0;
    size_t end() const { return at + size; }
};

} // namespace

// Parses one file in a single pass. Finish() moves the table out, so a reader serves for one
// Read().
class ResourceTableReader {
public:
    // Many offsets may point at the same bag or string, so the file's length alone does not bound
    // what is built from it. The budget does: the file's size plus 1 MiB.
    explicit ResourceTableReader(ByteView file)
        : file(file), budget(file.size + (size_t(1) << 20)) {}

    ResourceTable Read()
    {
        ByteReader head(file);
        const uint16_t type = head.u2();
        const uint16_t header = head.u2();
        const uint32_t declared = head.u4();
        // Twelve bytes are the chunk header and the package count. The count is not used; the
        // chunks themselves are walked instead.
        if (head.failed() || type != kTable || header < 12 || header > file.size) {
            Damage("it is no resource table: its first chunk is not a table chunk");
            return Finish();
        }
        if (declared > file.size)
            Damage("the table claims " + std::to_string(declared) + " bytes; the file holds "
                   + std::to_string(file.size));
        // A declared size below the header's leaves nothing to walk, and the table comes out
        // empty.
        ForEachChunk(header, std::min<size_t>(declared, file.size), [this](const Chunk& chunk) {
            // The first pool that yields strings is kept. A package ahead of it would find no
            // strings, and its string values would be noted as damage.
            if (chunk.type == kStringPool && strings.empty())
                strings = StringPool::Read(file, chunk.at, chunk.size, chunk.header, table.damage_);
            else if (chunk.type == kPackage)
                Package(chunk);
        });
        return Finish();
    }

private:
    // Package-wide state while its chunks are read.
    struct PackageState {
        uint32_t id = 0;
        StringPool typeNames;
        StringPool keys;
        std::vector<uint32_t> flagCounts;  // entries per type id, from the types' flags chunks
    };

    template <typename Visit>
    void ForEachChunk(size_t from, size_t end, Visit visit)
    {
        // Visits the chunks that lie side by side between from and end. Fewer than eight bytes
        // left over at the end are passed by without a note.
        for (size_t at = from; at + kChunkHeader <= end;) {
            ByteReader r(file, at);
            Chunk chunk;
            chunk.at = at;
            chunk.type = r.u2();
            chunk.header = r.u2();
            chunk.size = r.u4();
            // A size of at least eight keeps the loop moving forward. The room is compared as end
            // - at, which cannot wrap because the loop's condition holds at + 8 <= end.
            if (chunk.size < kChunkHeader || chunk.header < kChunkHeader || chunk.header > chunk.size
                || chunk.size > end - at) {
                Damage("chunk at " + hex(uint32_t(at)) + " of " + std::to_string(chunk.size)
                       + " bytes does not fit in its parent: the rest of the parent is not read");
                return;
            }
            visit(chunk);
            at += chunk.size;
        }
    }

    void Package(const Chunk& chunk)
    {
        if (chunk.header < kPackageHeader) {
            Damage("package at " + hex(uint32_t(chunk.at)) + ": its header is cut short");
            return;
        }
        PackageState package;
        ByteReader r(file, chunk.at + kChunkHeader);
        package.id = r.u4();
        std::u16string name;
        for (int k = 0; k < 128; ++k) {
            const char16_t unit = char16_t(r.u2());
            if (unit == 0)
                break;
            name += unit;
        }
        // The name has a fixed field of 256 bytes, and the loop above may stop early at its zero,
        // so the next fields are found from the chunk's start.
        r.seek(chunk.at + kChunkHeader + 4 + 256);
        const uint32_t typeStrings = r.u4();
        r.u4();  // the last public type
        const uint32_t keyStrings = r.u4();
        package.typeNames = PoolAt(chunk, typeStrings, "type names");
        package.keys = PoolAt(chunk, keyStrings, "entry names");
        // The id becomes the top byte of each resource id, where a larger one would lose its upper
        // bits.
        if (package.id > 0xFF) {
            Damage("package at " + hex(uint32_t(chunk.at)) + ": id " + hex(package.id) + " is more than a byte");
            return;
        }
        table.packages_.push_back({package.id, Utf16ToUtf8(name)});
        // A type's flags chunk has to come before its type chunks to limit them; Type() sees just
        // the counts noted so far.
        ForEachChunk(chunk.at + chunk.header, chunk.end(), [this, &package](const Chunk& child) {
            if (child.type == kTypeFlags)
                TypeFlags(child, package);
            else if (child.type == kType)
                Type(child, package);
        });
    }

    // A package's own string pool, at an offset from the package's start.
    StringPool PoolAt(const Chunk& package, uint32_t offset, const char* what)
    {
        ByteReader r(file, package.at + size_t(offset));
        const uint16_t type = r.u2();
        const uint16_t header = r.u2();
        const uint32_t size = r.u4();
        // The offset is checked against the package's size before it is subtracted from it, so the
        // room left cannot wrap. An empty pool is returned on failure: without type names Type()
        // refuses each chunk, and without keys Entry() refuses each entry.
        if (r.failed() || offset < package.header || offset > package.size || type != kStringPool
            || size > package.size - offset || header > size) {
            Damage("package at " + hex(uint32_t(package.at)) + ": its " + what + " are not where it says");
            return {};
        }
        return StringPool::Read(file, package.at + offset, size, header, table.damage_);
    }

    void TypeFlags(const Chunk& chunk, PackageState& package)
    {
        ByteReader r(file, chunk.at + kChunkHeader);
        const uint8_t id = r.u1();
        r.skip(3);
        const uint32_t count = r.u4();
        if (r.failed() || id == 0) {
            Damage("type flags chunk at " + hex(uint32_t(chunk.at)) + ": type id 0 or header cut short");
            return;
        }
        // Ids skipped on the way are filled with "no flags chunk": a first id of 5 makes six
        // places, of which 0 to 4 say so.
        if (package.flagCounts.size() <= id)
            package.flagCounts.resize(size_t(id) + 1, kNoEntry);
        // Each entry has a flags word in the type's flags chunk: a count past the chunk is cut to what it holds.
        package.flagCounts[id] = std::min<uint32_t>(count, uint32_t((chunk.size - std::min<size_t>(chunk.size, chunk.header)) / 4));
        if (package.flagCounts[id] != count)
            Damage("type flags chunk at " + hex(uint32_t(chunk.at)) + ": " + std::to_string(count)
                   + " entries do not fit in it");
    }

    void Type(const Chunk& chunk, const PackageState& package)
    {
        ByteReader r(file, chunk.at + kChunkHeader);
        const uint8_t id = r.u1();
        const uint8_t flags = r.u1();
        r.u2();
        uint32_t count = r.u4();
        const uint32_t entriesStart = r.u4();
        const std::string where = "type chunk at " + hex(uint32_t(chunk.at));
        // Four bytes beyond the fixed part are needed for the configuration's own size field.
        if (r.failed() || chunk.header < kTypeHeader + 4) {
            Damage(where + ": its header is cut short");
            return;
        }
        // Type ids start at 1, so id 1 is the first type name; Add() relies on this check when it
        // subtracts one.
        if (id == 0 || id > package.typeNames.size()) {
            Damage(where + ": type id " + std::to_string(id) + " names no type");
            return;
        }
        if (entriesStart > chunk.size || entriesStart < chunk.header) {
            Damage(where + ": its entries start outside it");
            return;
        }
        // In a sparse chunk count is the number of pairs stored, not the type's number of entries,
        // so it is left alone here and each index is checked in EntryOffsets().
        const uint32_t flagCount = id < package.flagCounts.size() ? package.flagCounts[id] : kNoEntry;
        if (!(flags & kSparse) && flagCount != kNoEntry && count > flagCount) {
            Damage(where + ": " + std::to_string(count) + " entries, more than the type's "
                   + std::to_string(flagCount));
            count = flagCount;
        }
        const ByteView bytes{file.data + chunk.at, chunk.size};
        bool configDamaged = false;
        // The view ends with the chunk's header, so a configuration cannot claim bytes of the
        // offset table.
        const ResourceConfig config = ResourceConfig::Read({bytes.data, chunk.header}, kTypeHeader, configDamaged);
        if (configDamaged)
            Damage(where + ": its configuration does not fit in its header");
        // Holds references to package and where, so it must not outlive this call.
        TypeContext type{package, id, config.Name(), bytes, chunk.header, entriesStart, where};
        EntryOffsets(type, flags, count, flagCount);
    }

    // What the entries of one type chunk share.
    struct TypeContext {
        const PackageState& package;
        uint8_t id;
        std::string config;
        ByteView chunk;  // the type chunk's bytes
        size_t header;
        size_t entriesStart;
        const std::string& where;
    };

    // The offset table: entry indexes with their offsets (sparse), or an
    // offset for each entry of 16 or 32 bits, none standing for no entry.
    void EntryOffsets(const TypeContext& type, uint8_t flags, uint32_t count, uint32_t flagCount)
    {
        const size_t width = flags & kSparse ? 4 : flags & kOffset16 ? 2 : 4;
        // The view ends where the entries start, so offsets are never read out of entry data. With
        // 40 bytes between header and entries and a width of 4, a count of 12 is cut to 10.
        ByteReader offsets(ByteView{type.chunk.data, type.entriesStart}, type.header);
        if (!offsets.hasRoomFor(count, width)) {
            Damage(type.where + ": " + std::to_string(count) + " entry offsets do not fit before its entries");
            count = uint32_t(offsets.remaining() / width);
        }
        int64_t lastIndex = -1;
        for (uint32_t k = 0; k < count && budget > 0; ++k) {
            uint32_t index = k;
            size_t offset;
            if (flags & kSparse) {
                index = offsets.u2();
                offset = size_t(offsets.u2()) * 4;
                // Indexes must rise strictly, which also rules out duplicates. One that does not
                // ends the chunk, while an absent entry in the other two forms is just skipped.
                if (int64_t(index) <= lastIndex || (flagCount != kNoEntry && index >= flagCount)) {
                    Damage(type.where + ": sparse entry " + std::to_string(index) + " out of order or past its type");
                    break;
                }
                lastIndex = index;
            } else if (flags & kOffset16) {
                const uint16_t half = offsets.u2();
                if (half == kNoEntry16)
                    continue;
                // The stored 3 means 12 bytes from the start of the entries.
                offset = size_t(half) * 4;
            } else {
                const uint32_t full = offsets.u4();
                if (full == kNoEntry)
                    continue;
                offset = full;
            }
            Entry(type, index, type.entriesStart + offset);
        }
        if (budget == 0)
            Damage(type.where + ": the table names more values than its size allows; the rest are not read");
    }

    // Reads one entry in one of three forms: compact, with the value inside its eight bytes; a bag
    // of items; or a plain header followed by one value. The entry is added only after its value
    // and its key have both been found, so a damaged one leaves no half-filled resource behind.
    void Entry(const TypeContext& type, uint32_t index, size_t at)
    {
        ByteReader r(type.chunk, at);
        const uint16_t size = r.u2();
        const uint16_t flags = r.u2();
        const uint32_t keyOrData = r.u4();
        if (r.failed()) {
            Damage(type.where + ": entry " + std::to_string(index) + " lies past its end");
            return;
        }
        ConfiguredValue value;
        value.config = type.config;
        uint32_t key = keyOrData;
        if (flags & kCompactEntry) {
            // A compact entry holds its key in the size field and its value's type in the high flags byte.
            key = size;
            // Flags of 0x0308 are a compact entry, by the bit 0x0008, whose value has type 3.
            value.value.type = uint8_t(flags >> 8);
            value.value.data = keyOrData;
        } else if (flags & kComplexEntry) {
            // Bag() has noted the damage itself when it fails.
            if (!Bag(type, at, size, value))
                return;
        } else if (size < kValueBytes || !SimpleValue(type, at + size, value.value)) {
            Damage(type.where + ": the value of entry " + std::to_string(index) + " lies past its end");
            return;
        }
        if (key >= type.package.keys.size()) {
            Damage(type.where + ": entry " + std::to_string(index) + " names key " + std::to_string(key)
                   + ", past the entry names");
            return;
        }
        if (value.value.type == ResourceValue::String)
            value.value.text = String(value.value.data);
        // Package 0x7F, type 2 and index 5 make the id 0x7F020005.
        Add((type.package.id << 24) | (uint32_t(type.id) << 16) | index, type, type.package.keys[key],
            std::move(value));
    }

    bool SimpleValue(const TypeContext& type, size_t at, ResourceValue& value)
    {
        ByteReader r(type.chunk, at);
        r.u2();  // the value's size
        r.u1();
        value.type = r.u1();
        value.data = r.u4();
        return r.ok();
    }

    // A bag's parent and count follow the key; its items follow the entry's header.
    bool Bag(const TypeContext& type, size_t at, uint16_t size, ConfiguredValue& value)
    {
        // The header of a bag is 16 bytes: size, flags and key in the first eight, then the parent
        // and the count read here.
        ByteReader r(type.chunk, at + kValueBytes);
        value.isBag = true;
        value.parent = r.u4();
        uint32_t count = r.u4();
        if (r.failed() || size < 16) {
            Damage(type.where + ": bag at " + hex(uint32_t(at)) + " is cut short");
            return false;
        }
        ByteReader items(type.chunk, at + size);
        // A count too large costs the bag its missing items, not the ones present: 100 items with
        // 600 bytes left become 50.
        if (!items.hasRoomFor(count, kMapBytes)) {
            Damage(type.where + ": bag at " + hex(uint32_t(at)) + " has " + std::to_string(count)
                   + " items, past its chunk");
            count = uint32_t(items.remaining() / kMapBytes);
        }
        // Cut before the subtraction, so the budget cannot wrap, and before the resize, so the
        // memory taken stays within it. EntryOffsets() notes that the budget ran out.
        count = uint32_t(std::min<size_t>(count, budget));
        budget -= count;
        value.bag.resize(count);
        for (BagItem& item : value.bag) {
            item.key = items.u4();
            items.u2();
            items.u1();
            item.value.type = items.u1();
            item.value.data = items.u4();
            if (item.value.type == ResourceValue::String)
                item.value.text = String(item.value.data);
        }
        return true;
    }

    // A string of the table's pool; an index past it is damage.
    std::string String(uint32_t index)
    {
        if (index < strings.size()) {
            // The text is copied for each value that names it, so long strings are charged by
            // length: 640 bytes cost 10, fewer than 64 cost nothing beyond the value itself.
            budget -= std::min(budget, strings[index].size() / 64);
            return strings[index];
        }
        Damage("string " + std::to_string(index) + " is past the table's " + std::to_string(strings.size())
               + " strings");
        return {};
    }

    void Add(uint32_t id, const TypeContext& type, const std::string& name, ConfiguredValue&& value)
    {
        budget -= std::min<size_t>(budget, 1);
        // emplace() leaves an existing id as it is, so the first chunk with an id gives the entry
        // its type and name, and later ones just add a value. The same id in an hdpi and an xhdpi
        // chunk makes one entry with two values.
        auto [place, added] = table.byId_.emplace(id, table.entries_.size());
        if (added) {
            ResourceEntry& entry = table.entries_.emplace_back();
            entry.id = id;
            entry.type = type.package.typeNames[type.id - 1u];
            entry.name = name;
        }
        table.entries_[place->second].values.push_back(std::move(value));
    }

    void Damage(std::string what)
    {
        // Counting goes on past the limit so that Finish() can say how many messages were dropped.
        // StringPool::Read() is handed the list directly and is not counted here.
        ++damageCount;
        if (damageCount <= kMaxDamage)
            table.damage_.push_back(std::move(what));
    }

    // Entries by id, each type's entries together, and the index by id.
    ResourceTable Finish()
    {
        if (damageCount > kMaxDamage)
            table.damage_.push_back("and " + std::to_string(damageCount - kMaxDamage) + " more damaged parts");
        std::stable_sort(table.entries_.begin(), table.entries_.end(),
                         [](const ResourceEntry& a, const ResourceEntry& b) { return a.id < b.id; });
        // Sorting moved the entries, so the positions noted while reading no longer hold and the
        // index is built anew.
        table.byId_.clear();
        for (size_t k = 0; k < table.entries_.size(); ++k) {
            const ResourceEntry& entry = table.entries_[k];
            table.byId_.emplace(entry.id, k);
            // The upper 16 bits are package and type. Since the ids are sorted, a change in them
            // starts a new group: 0x7F010000, 0x7F010001 and 0x7F020000 give two groups, of two
            // entries and one.
            if (table.types_.empty() || (table.types_.back().firstId >> 16) != (entry.id >> 16))
                table.types_.push_back({entry.id & 0xFFFF0000u, entry.type, k, 0});
            ++table.types_.back().count;
        }
        return std::move(table);
    }

    ByteView file;
    size_t budget;  // values, bag items and string bytes still to be read
    size_t damageCount = 0;
    StringPool strings;
    ResourceTable table;
};

ResourceTable ResourceTable::Read(ByteView bytes)
{
    return ResourceTableReader(bytes).Read();
}

const ResourceEntry* ResourceTable::Find(uint32_t id) const
{
    // The pointer returned leads into entries_ and is good only as long as that vector is neither
    // changed nor destroyed.
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : &entries_[found->second];
}

std::optional<std::string> ResourceTable::NameOf(uint32_t id) const
{
    const ResourceEntry* entry = Find(id);
    if (!entry)
        return std::nullopt;
    // The package's name is not part of it: "string/app_name".
    return entry->type + '/' + entry->name;
}

std::string ResourceTable::ReferenceText(uint32_t id, char sigil) const
{
    if (const std::optional<std::string> name = NameOf(id))
        return sigil + *name;
    // An id this table does not hold is shown as a number, such as "@0x7f020005".
    return sigil + hex(id);
}

std::string ResourceTable::ValueText(const ResourceValue& value) const
{
    switch (value.type) {
    case ResourceValue::Reference:
    case ResourceValue::DynamicReference:
        // A reference to 0 points at no resource, so it is not looked up.
        return value.data == 0 ? value.Shown() : ReferenceText(value.data, '@');
    case ResourceValue::Attribute:
    case ResourceValue::DynamicAttribute:
        return ReferenceText(value.data, '?');
    default:
        return value.Shown();
    }
}

// Follows bag parents upwards from id, nearest first; id itself is not in the result. At each step
// the first value that is a bag with a parent decides, whatever its configuration.
std::vector<uint32_t> ResourceTable::ParentChain(uint32_t id) const
{
    std::vector<uint32_t> chain;
    std::unordered_set<uint32_t> seen{id};
    for (const ResourceEntry* entry = Find(id); entry && chain.size() < kMaxParents;) {
        const auto bag = std::find_if(entry->values.begin(), entry->values.end(),
                                      [](const ConfiguredValue& value) { return value.isBag && value.parent != 0; });
        // A parent already met ends the chain, so a loop does not run on: for A with parent B and
        // B with parent A, the chain of A is B alone.
        if (bag == entry->values.end() || !seen.insert(bag->parent).second)
            break;
        // Added before it is looked up, so a parent outside this table still appears, as the last
        // one.
        chain.push_back(bag->parent);
        entry = Find(bag->parent);
    }
    return chain;
}

} // namespace corvane
