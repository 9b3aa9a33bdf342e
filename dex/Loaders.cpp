// Table loaders. The layout of every table is checked against the file size
// before anything is allocated; indices that a loader follows are checked
// before they are used. A failed check refuses the file with a message that
// names the structure, the index and the values.
#include "dex/ByteReader.h"
#include "dex/Decode.h"
#include "dex/DexModel.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace corvane {

namespace {

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments of each call against the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...)
{
    // vsnprintf never writes past this buffer and always ends it with a 0, so a message of more
    // than 511 characters is cut short, not overrun.
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Message for a table that does not fit: count and offset are printed as the file gives them, next
// to the real file size.
std::string pastEnd(const char* table, uint32_t count, uint32_t offset, size_t fileSize)
{
    return format("%s (%" PRIu32 " entries at 0x%" PRIx32 ") run past the end of the file (%zu bytes)",
                  table, count, offset, fileSize);
}

// Message for an index that is out of range, such as "type_ids[3].descriptor_idx 0x20 is not below
// string_ids_size 0x10". The limit is exclusive: an index equal to it is refused too.
std::string badIndex(const char* table, uint32_t i, const char* field, uint32_t value, const char* limitName,
                     size_t limit)
{
    return format("%s[%" PRIu32 "].%s 0x%" PRIx32 " is not below %s 0x%zx", table, i, field, value, limitName,
                  limit);
}

// One row of the layout check. entrySize is the width of an entry in the file, not the sizeof of
// the struct it is loaded into.
struct TableLayout {
    const char* name;
    uint32_t count;
    uint32_t offset;
    size_t entrySize;
};

} // namespace

// Charges bytes against one budget shared by strings, type names and protos. The sum is never
// lowered, and a charge that goes over still counts, so once this returns false it stays false
// until CopyHeader resets it; callers give up at the first false.
bool DexModel::spend(uint64_t bytes)
{
    copiedBytes += bytes;
    return copiedBytes <= copyBudget;
}

// Has to run before the other members here: they take counts and offsets from header, and spend
// needs the budget set below. As with every loader in this file, an empty string means success and
// any other text is the reason for refusal.
std::string DexModel::CopyHeader(const DexBytes& file)
{
    // This one check covers all the reads below: 8 + 4 + 20 bytes, then twenty 4-byte fields, make
    // exactly 112. The reads carry no offsets of their own, so their order is the file layout and
    // must not change.
    if (file.size < kHeaderItemSize)
        return format("the file holds %zu bytes, less than the %" PRIu32 " bytes of a header_item", file.size,
                      kHeaderItemSize);
    ByteReader r(file.data, file.size);
    HeaderItem h;
    for (auto& b : h.magic)
        b = r.u1();
    h.checksum = r.u4();
    for (auto& b : h.signature)
        b = r.u1();
    h.file_size = r.u4();
    h.header_size = r.u4();
    h.endian_tag = r.u4();
    h.link_size = r.u4();
    h.link_off = r.u4();
    h.map_off = r.u4();
    h.string_ids_size = r.u4();
    h.string_ids_off = r.u4();
    h.type_ids_size = r.u4();
    h.type_ids_off = r.u4();
    h.proto_ids_size = r.u4();
    h.proto_ids_off = r.u4();
    h.field_ids_size = r.u4();
    h.field_ids_off = r.u4();
    h.method_ids_size = r.u4();
    h.method_ids_off = r.u4();
    h.class_defs_size = r.u4();
    h.class_defs_off = r.u4();
    h.data_size = r.u4();
    h.data_off = r.u4();
    header = h;
    // A small file may not copy more than a bounded multiple of its own size.
    copyBudget = uint64_t(file.size) * 16 + (1u << 20);
    // For a file of 15,000 bytes the budget is 240,000 + 1,048,576 = 1,288,576 bytes; the fixed
    // part keeps very small files from being refused over modest sharing.
    copiedBytes = 0;
    return {};
}

// Checks the header against the file without changing the model. It must pass before the table
// loaders run, because they size their vectors straight from the header counts.
std::string DexModel::ValidateLayout(const DexBytes& file) const
{
    const auto& m = header.magic;
    // Any three digits are accepted, so "035" and "999" both pass here; the version is not
    // compared with a list of known ones.
    const bool digits = m[4] >= '0' && m[4] <= '9' && m[5] >= '0' && m[5] <= '9' && m[6] >= '0' && m[6] <= '9';
    if (m[0] != 'd' || m[1] != 'e' || m[2] != 'x' || m[3] != '\n' || !digits || m[7] != 0)
        return format("header_item magic %02x %02x %02x %02x %02x %02x %02x %02x is not \"dex\\n\" with a "
                      "three-digit version",
                      m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
    // A header longer than 112 bytes is accepted; the fields past that size are not read by
    // CopyHeader.
    if (header.header_size < kHeaderItemSize || header.header_size > file.size)
        return format("header_item header_size 0x%" PRIx32 " is not between 0x%" PRIx32 " and the file size (%zu "
                      "bytes)",
                      header.header_size, kHeaderItemSize, file.size);

    const TableLayout tables[] = {
        {"string_ids", header.string_ids_size, header.string_ids_off, 4},
        {"type_ids", header.type_ids_size, header.type_ids_off, 4},
        {"proto_ids", header.proto_ids_size, header.proto_ids_off, 12},
        {"field_ids", header.field_ids_size, header.field_ids_off, 8},
        {"method_ids", header.method_ids_size, header.method_ids_off, 8},
        {"class_defs", header.class_defs_size, header.class_defs_off, 32},
    };
    for (const TableLayout& t : tables) {
        // The offset of an empty table is not looked at, so any value there is accepted.
        if (t.count == 0)
            continue;
        ByteReader r(file.data, file.size, t.offset);
        if (!r.hasRoomFor(t.count, t.entrySize))
            return pastEnd(t.name, t.count, t.offset, file.size);
    }
    // Type indices are 16 bits wide wherever fields, methods and type_lists use them.
    if (header.type_ids_size > 0x10000)
        return format("type_ids_size 0x%" PRIx32 " is larger than 0x10000, the most a type index can address",
                      header.type_ids_size);
    // Method entries hold proto_idx in 16 bits. A count of exactly 0x10000 is allowed, since its
    // highest index is 0xFFFF.
    if (header.proto_ids_size > 0x10000)
        return format("proto_ids_size 0x%" PRIx32 " is larger than 0x10000, the most a proto index can address",
                      header.proto_ids_size);
    return {};
}

// The map's entry count lies in the file at map_off, not in the header, so ValidateLayout cannot
// check it. This reads and checks it first, so that LoadMapItems can allocate from mapList.size. A
// map_off of 0 means no map and leaves the size at 0.
std::string DexModel::ReadMapSize(const DexBytes& file)
{
    mapList = MapList{};
    if (header.map_off == 0)
        return {};
    ByteReader r(file.data, file.size, header.map_off);
    const uint32_t size = r.u4();
    if (r.failed())
        return format("map_list at 0x%" PRIx32 " runs past the end of the file (%zu bytes)", header.map_off,
                      file.size);
    // Each map item takes 2 + 2 + 4 + 4 = 12 bytes, counted from just after the size field.
    if (!r.hasRoomFor(size, 12))
        return pastEnd("map_list", size, header.map_off, file.size);
    mapList.size = size;
    return {};
}

std::string DexModel::LoadMapItems(const DexBytes& file)
{
    mapList.items.assign(mapList.size, MapItem{});
    // The items begin after the 4-byte count that ReadMapSize has already read.
    ByteReader r(file.data, file.size, size_t(header.map_off) + 4);
    for (MapItem& item : mapList.items) {
        item.type = r.u2();
        item.unused = r.u2();
        item.size = r.u4();
        item.offset = r.u4();
    }
    return r.ok() ? std::string() : pastEnd("map_list", mapList.size, header.map_off, file.size);
}

// Two readers work side by side: ids walks the table in order, while data starts afresh at each
// string's own offset. Entries may point anywhere in the file and may share the same data.
std::string DexModel::LoadStringIds(const DexBytes& file)
{
    strings.assign(header.string_ids_size, StringEntry{});
    ByteReader ids(file.data, file.size, header.string_ids_off);
    for (uint32_t i = 0; i < header.string_ids_size; ++i) {
        StringEntry& entry = strings[i];
        entry.string_data_off = ids.u4();
        ByteReader data(file.data, file.size, entry.string_data_off);
        data.uleb128();  // utf16_size: not needed, the bytes end at the 0
        const size_t length = data.cstringLength();
        if (data.failed())
            return format("string_ids[%" PRIu32 "] string_data_off 0x%" PRIx32
                          ": the string data runs past the end of the file (%zu bytes)",
                          i, entry.string_data_off, file.size);
        // Charged before the copy is made. In a file of 15,000 bytes whose ids all point at one
        // string of 10,000 bytes, each id costs 10,001: 128 of them reach 1,280,128 and fit, the
        // next reaches 1,290,129 and is refused. The extra 1 makes empty strings count as well.
        if (!spend(length + 1))
            return format("string_ids[%" PRIu32 "] string_data_off 0x%" PRIx32
                          ": string data shared between ids adds up to more than the file can hold",
                          i, entry.string_data_off);
        entry.length = uint32_t(length);
        entry.data.assign(reinterpret_cast<const char*>(data.here()), length);
    }
    return ids.ok() ? std::string() : pastEnd("string_ids", header.string_ids_size, header.string_ids_off, file.size);
}

// Needs the strings loaded, since each readable name is built from a descriptor string.
std::string DexModel::LoadTypeIds(const DexBytes& file)
{
    types.assign(header.type_ids_size, TypeEntry{});
    ByteReader r(file.data, file.size, header.type_ids_off);
    for (uint32_t i = 0; i < header.type_ids_size; ++i) {
        TypeEntry& entry = types[i];
        entry.descriptor_idx = r.u4();
        // The check comes before the lookup below, which indexes strings directly.
        if (entry.descriptor_idx >= strings.size())
            return badIndex("type_ids", i, "descriptor_idx", entry.descriptor_idx, "string_ids_size",
                            strings.size());
        const StringEntry& descriptor = strings[entry.descriptor_idx];
        entry.name = DescriptorToName(descriptor.data);
        if (!spend(entry.name.size() + 1))
            return format("type_ids[%" PRIu32 "] descriptor_idx 0x%" PRIx32
                          ": type names shared between ids add up to more than the file can hold",
                          i, entry.descriptor_idx);
    }
    return r.ok() ? std::string() : pastEnd("type_ids", header.type_ids_size, header.type_ids_off, file.size);
}

// Needs both strings and types loaded: indices are checked against those vectors, and the
// parameter text is put together from the type names.
std::string DexModel::LoadProtoIds(const DexBytes& file)
{
    protos.assign(header.proto_ids_size, ProtoEntry{});
    ByteReader r(file.data, file.size, header.proto_ids_off);
    for (uint32_t i = 0; i < header.proto_ids_size; ++i) {
        ProtoEntry& entry = protos[i];
        entry.shorty_idx = r.u4();
        entry.return_type_idx = r.u4();
        entry.parameters_off = r.u4();
        if (entry.shorty_idx >= strings.size())
            return badIndex("proto_ids", i, "shorty_idx", entry.shorty_idx, "string_ids_size", strings.size());
        if (entry.return_type_idx >= types.size())
            return badIndex("proto_ids", i, "return_type_idx", entry.return_type_idx, "type_ids_size",
                            types.size());
        // Leaving early keeps parameterText absent. A type_list of size 0 goes on instead and
        // stores an empty text, so the two cases stay distinct.
        if (entry.parameters_off == 0)
            continue;

        ByteReader list(file.data, file.size, entry.parameters_off);
        const uint32_t count = list.u4();
        if (!list.hasRoomFor(count, 2))
            return format("proto_ids[%" PRIu32 "].parameters_off 0x%" PRIx32 ": type_list of %" PRIu32
                          " entries runs past the end of the file (%zu bytes)",
                          i, entry.parameters_off, count, file.size);
        // Many protos can name the same type_list, and each gets its own copy at 2 bytes per
        // entry. The charge precedes the resize so that a refused list is never allocated.
        if (!spend(uint64_t(count) * 2))
            return format("proto_ids[%" PRIu32 "].parameters_off 0x%" PRIx32
                          ": type_lists shared between protos add up to more than the file can hold",
                          i, entry.parameters_off);
        entry.parameterCount = count;
        entry.parameterTypes.resize(count);
        std::string text;
        for (uint32_t p = 0; p < count; ++p) {
            const uint16_t type = list.u2();
            if (type >= types.size())
                return format("proto_ids[%" PRIu32 "] parameter %" PRIu32 " type_idx 0x%" PRIx32
                              " is not below type_ids_size 0x%zx",
                              i, p, uint32_t(type), types.size());
            entry.parameterTypes[p] = type;
            if (p > 0)
                text += ", ";
            text += types[type].name;
            // The text is charged apart from the indices, because a 2-byte index can stand for a
            // long name. Each name costs 2 more for its separator, the first included: "int,
            // java.lang.String" is 21 characters and is charged 5 + 18 = 23.
            if (!spend(types[type].name.size() + 2))
                return format("proto_ids[%" PRIu32 "].parameters_off 0x%" PRIx32
                              ": parameter texts add up to more than the file can hold",
                              i, entry.parameters_off);
        }
        entry.parameterText = std::move(text);
    }
    return r.ok() ? std::string() : pastEnd("proto_ids", header.proto_ids_size, header.proto_ids_off, file.size);
}

// The indices are stored as read, without a check against types or strings, so code that follows
// them has to test them first.
std::string DexModel::LoadFieldIds(const DexBytes& file)
{
    fields.assign(header.field_ids_size, FieldEntry{});
    ByteReader r(file.data, file.size, header.field_ids_off);
    for (FieldEntry& entry : fields) {
        entry.class_idx = r.u2();
        entry.type_idx = r.u2();
        entry.name_idx = r.u4();
        // A field_ids entry only shows that the field is referred to; nothing read here tells
        // whether a class in this file defines it.
        entry.notDefined = true;
    }
    return r.ok() ? std::string() : pastEnd("field_ids", header.field_ids_size, header.field_ids_off, file.size);
}

// Same approach as LoadFieldIds: class_idx, proto_idx and name_idx are stored unchecked, and every
// method starts out as not defined.
std::string DexModel::LoadMethodIds(const DexBytes& file)
{
    methods.assign(header.method_ids_size, MethodEntry{});
    ByteReader r(file.data, file.size, header.method_ids_off);
    for (MethodEntry& entry : methods) {
        entry.class_idx = r.u2();
        entry.proto_idx = r.u2();
        entry.name_idx = r.u4();
        entry.notDefined = true;
    }
    return r.ok() ? std::string() : pastEnd("method_ids", header.method_ids_size, header.method_ids_off, file.size);
}

// Copies the eight 4-byte fields of each class as they are, with no index check; superclass_idx
// and source_file_idx may hold NO_INDEX. For class data only the four leading sizes are read, not
// the members.
std::string DexModel::LoadClassDefs(const DexBytes& file)
{
    classes.assign(header.class_defs_size, ClassEntry{});
    ByteReader r(file.data, file.size, header.class_defs_off);
    for (ClassEntry& entry : classes) {
        entry.class_idx = r.u4();
        entry.access_flags = r.u4();
        entry.superclass_idx = r.u4();
        entry.interfaces_off = r.u4();
        entry.source_file_idx = r.u4();
        entry.annotations_off = r.u4();
        entry.class_data_off = r.u4();
        entry.static_values_off = r.u4();
        // A class without class data ends with classData absent and classDataDamaged false, which
        // sets it apart from a damaged one, where the flag is true.
        if (entry.class_data_off == 0)
            continue;
        // Damage here belongs to this one class: its listing says so, the file still loads.
        ByteReader data(file.data, file.size, entry.class_data_off);
        ClassDataInfo info;
        info.static_fields_size = data.uleb128();
        info.instance_fields_size = data.uleb128();
        info.direct_methods_size = data.uleb128();
        info.virtual_methods_size = data.uleb128();
        // Where the first member starts, as a file offset. With class data at 0x500 and four sizes
        // of one byte each, this is 0x504. The sizes themselves are not compared with the bytes
        // that follow, so a reader of the members has to watch for the end of the file.
        info.cursor = uint32_t(data.offset());
        if (data.ok())
            entry.classData = info;
        else
            entry.classDataDamaged = true;
    }
    return r.ok() ? std::string() : pastEnd("class_defs", header.class_defs_size, header.class_defs_off, file.size);
}

} // namespace corvane
