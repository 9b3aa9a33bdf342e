// The layout of every table is checked against the file size before anything
// is allocated; indices that a loader follows are checked before they are used.
#include "dex/DexLoader.h"

#include "base/ByteReader.h"
#include "dex/Integrity.h"
#include "dex/TypeNames.h"

#include <cinttypes>

namespace corvane {

namespace {

// The offset is the one the header gives. For the map_list that is where its size word lies, four
// bytes before the first entry.
Error pastEnd(const char* table, uint32_t count, uint32_t offset, size_t fileSize)
{
    return FormatError("%s (%" PRIu32 " entries at 0x%" PRIx32 ") run past the end of the file (%zu bytes)",
                  table, count, offset, fileSize);
}

// The limit is exclusive: with 0x10 strings, index 0xF passes and 0x10 is reported.
Error badIndex(const char* table, uint32_t i, const char* field, uint32_t value, const char* limitName,
                     size_t limit)
{
    return FormatError("%s[%" PRIu32 "].%s 0x%" PRIx32 " is not below %s 0x%zx", table, i, field, value, limitName,
                  limit);
}

struct TableLayout {
    const char* name;
    uint32_t count;
    uint32_t offset;
    size_t entrySize;
};

// Fills one model table by table. Each step checks what it reads and gives
// the reason the file is refused, or nothing.
class TableLoader {
public:
    // The header member refers to the one inside the model, so what CopyHeader stores there is
    // what the later steps and LoadDexFile read. The model has to outlive the loader.
    TableLoader(ByteView file, DexModel& model) : file(file), model(model), header(model.header) {}

    // CopyHeader has to run first: the other steps take their counts and offsets from the header,
    // and until it sets copyBudget the budget is 0 and spend refuses any charge above zero.
    Expected<void> CopyHeader();
    Expected<void> ValidateLayout() const;
    Expected<void> ReadMapSize();
    Expected<void> LoadMapItems();
    Expected<void> LoadStringIds();
    Expected<void> LoadTypeIds();
    Expected<void> LoadProtoIds();
    Expected<void> LoadFieldIds();
    Expected<void> LoadMethodIds();
    Expected<void> LoadClassDefs();

private:
    Expected<void> LoadProtoParameters(uint32_t i, ProtoEntry& entry);
    // Bytes copied out of the file so far. Tables that share data (two ids
    // naming one string, protos sharing a long type_list) could otherwise
    // multiply a small file into an unbounded amount of memory.
    bool spend(uint64_t bytes);

    ByteView file;
    DexModel& model;
    HeaderItem& header;
    uint64_t copiedBytes = 0;
    uint64_t copyBudget = 0;
};

// Adds the charge before comparing, and nothing gives bytes back, so one refusal means the load
// has to end. Callers return an error as soon as this is false.
bool TableLoader::spend(uint64_t bytes)
{
    copiedBytes += bytes;
    return copiedBytes <= copyBudget;
}

Expected<void> TableLoader::CopyHeader()
{
    // The only size check for the reads below, which do not test failed() themselves. A field
    // added to them must still lie within kHeaderItemSize.
    if (file.size < kHeaderItemSize)
        return FormatError("the file holds %zu bytes, less than the %" PRIu32 " bytes of a header_item", file.size,
                      kHeaderItemSize);
    ByteReader r(file);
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
    copiedBytes = 0;
    return {};
}

Expected<void> TableLoader::ValidateLayout() const
{
    const auto& m = header.magic;
    // Versions are "0" and two digits; an unknown one of that form is read.
    const bool version = m[4] == '0' && m[5] >= '0' && m[5] <= '9' && m[6] >= '0' && m[6] <= '9';
    if (m[0] != 'd' || m[1] != 'e' || m[2] != 'x' || m[3] != '\n' || !version || m[7] != 0)
        return FormatError("header_item magic %02x %02x %02x %02x %02x %02x %02x %02x is not \"dex\\n\" with a "
                      "version 0NN",
                      m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
    // A header longer than the known one is accepted and its extra bytes are ignored. The upper
    // bound is the real size of the file, not the file_size it claims.
    if (header.header_size < kHeaderItemSize || header.header_size > file.size)
        return FormatError("header_item header_size 0x%" PRIx32 " is not between 0x%" PRIx32 " and the file size (%zu "
                      "bytes)",
                      header.header_size, kHeaderItemSize, file.size);

    // Entry sizes are in bytes and must match what the loaders read per entry: a field id is two
    // u2 and a u4, so 8, and a class def is eight u4, so 32. The map_list is not here because its
    // count lies in the file at map_off; ReadMapSize checks it.
    const TableLayout tables[] = {
        {"string_ids", header.string_ids_size, header.string_ids_off, 4},
        {"type_ids", header.type_ids_size, header.type_ids_off, 4},
        {"proto_ids", header.proto_ids_size, header.proto_ids_off, 12},
        {"field_ids", header.field_ids_size, header.field_ids_off, 8},
        {"method_ids", header.method_ids_size, header.method_ids_off, 8},
        {"class_defs", header.class_defs_size, header.class_defs_off, 32},
    };
    for (const TableLayout& t : tables) {
        // An empty table has no entries to place, so its offset is not looked at here.
        if (t.count == 0)
            continue;
        ByteReader r(file, t.offset);
        // This is what lets the loaders size their vectors straight from the header counts. For
        // example, 0x10 string ids at 0x70 take 0x40 bytes and need a file of at least 0xB0.
        if (!r.hasRoomFor(t.count, t.entrySize))
            return pastEnd(t.name, t.count, t.offset, file.size);
    }
    // Type indices are 16 bits wide wherever fields, methods and type_lists use them.
    if (header.type_ids_size > 0x10000)
        return FormatError("type_ids_size 0x%" PRIx32 " is larger than 0x10000, the most a type index can address",
                      header.type_ids_size);
    // LoadMethodIds reads proto_idx as a u2. A count of exactly 0x10000 passes, since its highest
    // index is 0xFFFF.
    if (header.proto_ids_size > 0x10000)
        return FormatError("proto_ids_size 0x%" PRIx32 " is larger than 0x10000, the most a proto index can address",
                      header.proto_ids_size);
    return {};
}

// Reads only the count and checks it against the file, so that LoadMapItems can allocate from
// mapList.size. A map_off of 0 means there is no map; the list stays empty and loading goes on.
Expected<void> TableLoader::ReadMapSize()
{
    model.mapList = MapList{};
    if (header.map_off == 0)
        return {};
    ByteReader r(file, header.map_off);
    const uint32_t size = r.u4();
    if (r.failed())
        return FormatError("map_list at 0x%" PRIx32 " runs past the end of the file (%zu bytes)", header.map_off,
                           file.size);
    // The reader now stands behind the size word, so the room is measured from the first item: two
    // u2 and two u4, 12 bytes each.
    if (!r.hasRoomFor(size, 12))
        return pastEnd("map_list", size, header.map_off, file.size);
    model.mapList.size = size;
    return {};
}

Expected<void> TableLoader::LoadMapItems()
{
    MapList& mapList = model.mapList;
    mapList.items.assign(mapList.size, MapItem{});
    // The 4 skips the size word that ReadMapSize has already taken.
    ByteReader r(file, size_t(header.map_off) + 4);
    // Types and offsets are stored as they stand in the file. Nothing here follows them, so code
    // that does has to check them first.
    for (MapItem& item : mapList.items) {
        item.type = r.u2();
        item.unused = r.u2();
        item.size = r.u4();
        item.offset = r.u4();
    }
    if (r.failed())
        return pastEnd("map_list", mapList.size, header.map_off, file.size);
    return {};
}

// Two readers work side by side: ids walks the table of offsets, while a fresh one jumps to the
// data of each string. Ids may share or reorder their data, so the second cannot simply continue
// from the string before.
Expected<void> TableLoader::LoadStringIds()
{
    model.strings.assign(header.string_ids_size, StringEntry{});
    ByteReader ids(file, header.string_ids_off);
    for (uint32_t i = 0; i < header.string_ids_size; ++i) {
        StringEntry& entry = model.strings[i];
        entry.string_data_off = ids.u4();
        ByteReader data(file, entry.string_data_off);
        data.uleb128();  // utf16_size: not needed, the bytes end at the 0
        const size_t length = data.cstringLength();
        // One test covers an offset beyond the file, a cut utf16_size and a string whose
        // terminating 0 is not found.
        if (data.failed())
            return FormatError("string_ids[%" PRIu32 "] string_data_off 0x%" PRIx32
                               ": the string data runs past the end of the file (%zu bytes)",
                               i, entry.string_data_off, file.size);
        // Charged before the copy is made; the extra 1 makes even an empty string cost something.
        // If 1,000 ids in a 20,000-byte file share a string of 10,000 bytes, each costs 10,001,
        // and the 137th brings the sum to 1,370,137, over the budget of 1,368,576.
        if (!spend(length + 1))
            return FormatError("string_ids[%" PRIu32 "] string_data_off 0x%" PRIx32
                               ": string data shared between ids adds up to more than the file can hold",
                               i, entry.string_data_off);
        // This counts the encoded bytes up to the 0, not UTF-16 units, so it can differ from the
        // utf16_size skipped above.
        entry.length = uint32_t(length);
        entry.data.assign(reinterpret_cast<const char*>(data.here()), length);
    }
    if (ids.failed())
        return pastEnd("string_ids", header.string_ids_size, header.string_ids_off, file.size);
    return {};
}

// Needs the strings loaded, since each type takes its name from the string that descriptor_idx
// selects. The raw descriptor stays reachable through that index.
Expected<void> TableLoader::LoadTypeIds()
{
    model.types.assign(header.type_ids_size, TypeEntry{});
    ByteReader r(file, header.type_ids_off);
    for (uint32_t i = 0; i < header.type_ids_size; ++i) {
        TypeEntry& entry = model.types[i];
        entry.descriptor_idx = r.u4();
        // Has to come before the lookup below, which indexes the strings without a check of its
        // own.
        if (entry.descriptor_idx >= model.strings.size())
            return badIndex("type_ids", i, "descriptor_idx", entry.descriptor_idx, "string_ids_size",
                            model.strings.size());
        entry.name = DescriptorToName(model.strings[entry.descriptor_idx].data);
        // The charge is for the readable name, whose length is known only once it is built, so it
        // follows the conversion instead of preceding it.
        if (!spend(entry.name.size() + 1))
            return FormatError("type_ids[%" PRIu32 "] descriptor_idx 0x%" PRIx32
                               ": type names shared between ids add up to more than the file can hold",
                               i, entry.descriptor_idx);
    }
    if (r.failed())
        return pastEnd("type_ids", header.type_ids_size, header.type_ids_off, file.size);
    return {};
}

// Needs strings and types in place: both indices are checked against the loaded tables, and the
// parameter text is put together from type names.
Expected<void> TableLoader::LoadProtoIds()
{
    model.protos.assign(header.proto_ids_size, ProtoEntry{});
    ByteReader r(file, header.proto_ids_off);
    for (uint32_t i = 0; i < header.proto_ids_size; ++i) {
        ProtoEntry& entry = model.protos[i];
        entry.shorty_idx = r.u4();
        entry.return_type_idx = r.u4();
        entry.parameters_off = r.u4();
        if (entry.shorty_idx >= model.strings.size())
            return badIndex("proto_ids", i, "shorty_idx", entry.shorty_idx, "string_ids_size", model.strings.size());
        if (entry.return_type_idx >= model.types.size())
            return badIndex("proto_ids", i, "return_type_idx", entry.return_type_idx, "type_ids_size",
                            model.types.size());
        // An offset of 0 means the proto takes no parameters, so the entry keeps its initial
        // count, types and text.
        if (entry.parameters_off == 0)
            continue;
        if (Expected<void> parameters = LoadProtoParameters(i, entry); !parameters)
            return parameters;
    }
    if (r.failed())
        return pastEnd("proto_ids", header.proto_ids_size, header.proto_ids_off, file.size);
    return {};
}

// The type_list of proto i, and its text: the readable names joined by ", ".
Expected<void> TableLoader::LoadProtoParameters(uint32_t i, ProtoEntry& entry)
{
    ByteReader list(file, entry.parameters_off);
    const uint32_t count = list.u4();
    // Comes before the resize, so a huge count cannot cause a huge allocation. It also covers the
    // u2 reads in the loop, which are not checked one by one.
    if (!list.hasRoomFor(count, 2))
        return FormatError("proto_ids[%" PRIu32 "].parameters_off 0x%" PRIx32 ": type_list of %" PRIu32
                           " entries runs past the end of the file (%zu bytes)",
                           i, entry.parameters_off, count, file.size);
    // Two bytes per entry for the copied indices; the text is charged separately, name by name, in
    // the loop.
    if (!spend(uint64_t(count) * 2))
        return FormatError("proto_ids[%" PRIu32 "].parameters_off 0x%" PRIx32
                           ": type_lists shared between protos add up to more than the file can hold",
                           i, entry.parameters_off);
    entry.parameterCount = count;
    entry.parameterTypes.resize(count);
    std::string text;
    for (uint32_t p = 0; p < count; ++p) {
        const uint16_t type = list.u2();
        // Guards the name lookups below. An error leaves this entry half filled, which does no
        // harm because LoadDexFile then drops the whole model.
        if (type >= model.types.size())
            return FormatError("proto_ids[%" PRIu32 "] parameter %" PRIu32 " type_idx 0x%" PRIx32
                               " is not below type_ids_size 0x%zx",
                               i, p, uint32_t(type), model.types.size());
        entry.parameterTypes[p] = type;
        if (p > 0)
            text += ", ";
        text += model.types[type].name;
        // The 2 stands for the separator and is charged for the first name too. Parameters int and
        // long give "int, long", 9 characters, but cost 5 + 6 = 11.
        if (!spend(model.types[type].name.size() + 2))
            return FormatError("proto_ids[%" PRIu32 "].parameters_off 0x%" PRIx32
                               ": parameter texts add up to more than the file can hold",
                               i, entry.parameters_off);
    }
    entry.parameterText = std::move(text);
    return {};
}

// The indices are stored unchecked, because no step here follows them. Whoever looks up a class,
// type or name through a field entry has to compare the index with the table size first.
Expected<void> TableLoader::LoadFieldIds()
{
    model.fields.assign(header.field_ids_size, FieldEntry{});
    ByteReader r(file, header.field_ids_off);
    for (FieldEntry& entry : model.fields) {
        entry.class_idx = r.u2();
        entry.type_idx = r.u2();
        entry.name_idx = r.u4();
    }
    if (r.failed())
        return pastEnd("field_ids", header.field_ids_size, header.field_ids_off, file.size);
    return {};
}

// Laid out like a field id, except that the second u2 selects a proto instead of a type. These
// indices are stored unchecked as well.
Expected<void> TableLoader::LoadMethodIds()
{
    model.methods.assign(header.method_ids_size, MethodEntry{});
    ByteReader r(file, header.method_ids_off);
    for (MethodEntry& entry : model.methods) {
        entry.class_idx = r.u2();
        entry.proto_idx = r.u2();
        entry.name_idx = r.u4();
    }
    if (r.failed())
        return pastEnd("method_ids", header.method_ids_size, header.method_ids_off, file.size);
    return {};
}

Expected<void> TableLoader::LoadClassDefs()
{
    model.classes.assign(header.class_defs_size, ClassEntry{});
    ByteReader r(file, header.class_defs_off);
    // Class, superclass and source file indices are kept as read. The format uses NO_INDEX for a
    // missing superclass or source file, so a plain range check would refuse valid classes.
    for (ClassEntry& entry : model.classes) {
        entry.class_idx = r.u4();
        entry.access_flags = r.u4();
        entry.superclass_idx = r.u4();
        entry.interfaces_off = r.u4();
        entry.source_file_idx = r.u4();
        entry.annotations_off = r.u4();
        entry.class_data_off = r.u4();
        entry.static_values_off = r.u4();
        // A class without fields and methods, such as a marker interface, may have no class data.
        // Its entry then has neither classData nor the damage mark.
        if (entry.class_data_off == 0)
            continue;
        // Damage here belongs to this one class: its listing says so, the file still loads.
        ByteReader data(file, entry.class_data_off);
        // Only the four counts are read here. They are not compared with the file size, so they
        // must not be used to allocate; ClassDataReader starts at firstMemberOffset and returns
        // nothing once the members run out of file.
        ClassDataInfo info;
        info.static_fields_size = data.uleb128();
        info.instance_fields_size = data.uleb128();
        info.direct_methods_size = data.uleb128();
        info.virtual_methods_size = data.uleb128();
        info.firstMemberOffset = uint32_t(data.offset());
        if (data.ok())
            entry.classData = info;
        else
            entry.classDataDamaged = true;
    }
    // Tests the table reader alone. The class data has its own reader, so damage there cannot make
    // this fail.
    if (r.failed())
        return pastEnd("class_defs", header.class_defs_size, header.class_defs_off, file.size);
    return {};
}

} // namespace

// Loads in two stages: header and layout first, then the tables. Any error returns at once, and
// the partly filled model is released with the local pointer.
Expected<LoadedDex> LoadDexFile(ByteView file)
{
    auto model = std::make_shared<DexModel>();
    TableLoader loader(file, *model);
    if (Expected<void> head = loader.CopyHeader(); !head)
        return Error{head.error()};
    if (Expected<void> layout = loader.ValidateLayout(); !layout)
        return Error{layout.error()};

    LoadedDex loaded;
    const uint32_t fileSize = model->header.file_size;
    // Computed only after the layout has passed, so a file that is not DEX is refused without
    // being hashed. The results are not compared with the header here; a mismatch does not stop
    // the load.
    loaded.computedAdler32 = ComputeAdler32(file.data, file.size, fileSize);
    loaded.computedSha1 = ComputeSha1(file.data, file.size, fileSize);
    // Too large a file_size does not refuse the file, because the table checks use the real size.
    // The note tells the reader which bytes the digests cover.
    if (fileSize > file.size)
        loaded.notes.push_back("header file_size " + std::to_string(fileSize) + " is larger than the file ("
                               + std::to_string(file.size) + " bytes): checksum and signature were computed "
                               + "up to the end of the file");

    using Step = Expected<void> (TableLoader::*)();
    // The order matters: the map size comes before its items, strings before the types named by
    // them, and both before the protos. Fields, methods and class defs look nothing up in other
    // tables while loading.
    for (Step step : {&TableLoader::ReadMapSize, &TableLoader::LoadMapItems, &TableLoader::LoadStringIds,
                      &TableLoader::LoadTypeIds, &TableLoader::LoadProtoIds, &TableLoader::LoadFieldIds,
                      &TableLoader::LoadMethodIds, &TableLoader::LoadClassDefs}) {
        if (Expected<void> done = (loader.*step)(); !done)
            return Error{done.error()};
    }
    // Set only after the last step, so a LoadedDex that reaches the caller holds a model with its
    // tables filled.
    loaded.model = std::move(model);
    return loaded;
}

} // namespace corvane
