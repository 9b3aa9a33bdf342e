// dex/: one DEX file: its model, read-only once loaded, the loader that fills
// it, and readers of the structures that listings are made from.
//
// The model: the header copy, the map list and the identifier tables, each
// indexed by its DEX index. String data is kept as the file's MUTF-8 bytes;
// nothing here decodes it. Nothing changes the model after loading: readers of
// class data, code and annotations keep their own position.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

constexpr uint32_t NO_INDEX = 0xFFFFFFFFu;
constexpr uint32_t kHeaderItemSize = 112;

struct HeaderItem {
    std::array<uint8_t, 8> magic{};
    uint32_t checksum = 0;
    std::array<uint8_t, 20> signature{};
    uint32_t file_size = 0;
    uint32_t header_size = 0;
    uint32_t endian_tag = 0;
    uint32_t link_size = 0;
    uint32_t link_off = 0;
    uint32_t map_off = 0;
    uint32_t string_ids_size = 0;
    uint32_t string_ids_off = 0;
    uint32_t type_ids_size = 0;
    uint32_t type_ids_off = 0;
    uint32_t proto_ids_size = 0;
    uint32_t proto_ids_off = 0;
    uint32_t field_ids_size = 0;
    uint32_t field_ids_off = 0;
    uint32_t method_ids_size = 0;
    uint32_t method_ids_off = 0;
    uint32_t class_defs_size = 0;
    uint32_t class_defs_off = 0;
    uint32_t data_size = 0;
    uint32_t data_off = 0;
};

struct MapItem {
    uint16_t type = 0;
    uint16_t unused = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

struct MapList {
    uint32_t size = 0;
    std::vector<MapItem> items;
};

struct StringEntry {
    uint32_t string_data_off = 0;
    uint32_t length = 0;  // MUTF-8 bytes up to the terminating 0
    std::string data;     // those bytes, undecoded
};

struct TypeEntry {
    uint32_t descriptor_idx = 0;
    std::string name;  // readable type name ("int", "java.lang.String", "Array of int")
};

struct ProtoEntry {
    uint32_t shorty_idx = 0;
    uint32_t return_type_idx = 0;
    uint32_t parameters_off = 0;
    uint32_t parameterCount = 0;
    std::vector<uint16_t> parameterTypes;
    // Absent when the proto has no type_list; empty for a type_list of size 0.
    std::optional<std::string> parameterText;
};

struct FieldEntry {
    uint16_t class_idx = 0;
    uint16_t type_idx = 0;
    uint32_t name_idx = 0;
};

struct MethodEntry {
    uint16_t class_idx = 0;
    uint16_t proto_idx = 0;
    uint32_t name_idx = 0;
};

// The head of a class_data_item: how many members each of its four lists holds.
struct ClassDataInfo {
    uint32_t static_fields_size = 0;
    uint32_t instance_fields_size = 0;
    uint32_t direct_methods_size = 0;
    uint32_t virtual_methods_size = 0;
    uint32_t firstMemberOffset = 0;  // file offset of the first encoded_field or encoded_method
};

struct ClassEntry {
    uint32_t class_idx = 0;
    uint32_t access_flags = 0;
    uint32_t superclass_idx = NO_INDEX;
    uint32_t interfaces_off = 0;
    uint32_t source_file_idx = NO_INDEX;
    uint32_t annotations_off = 0;
    uint32_t class_data_off = 0;
    uint32_t static_values_off = 0;
    std::optional<ClassDataInfo> classData;
    // class_data_off points somewhere its four sizes cannot be read: the
    // listing marks the class as damaged instead of showing members.
    bool classDataDamaged = false;
};

struct DexModel {
    HeaderItem header;
    MapList mapList;
    std::vector<StringEntry> strings;
    std::vector<TypeEntry> types;
    std::vector<ProtoEntry> protos;
    std::vector<FieldEntry> fields;
    std::vector<MethodEntry> methods;
    std::vector<ClassEntry> classes;

    // True when no table has been loaded: the state of a fresh model.
    bool isEmpty() const
    {
        return mapList.items.empty() && strings.empty() && types.empty() && protos.empty() && fields.empty()
            && methods.empty() && classes.empty();
    }
};

// A class or an array type: one whose name can be told another.
inline bool IsClassOrArrayType(const DexModel& model, uint32_t type)
{
    if (type >= model.types.size() || model.types[type].descriptor_idx >= model.strings.size())
        return false;
    const std::string& descriptor = model.strings[model.types[type].descriptor_idx].data;
    return !descriptor.empty() && (descriptor.front() == 'L' || descriptor.front() == '[');
}

// A long or a double: a value that takes two registers.
inline bool IsWideType(const DexModel& model, uint32_t type)
{
    if (type >= model.types.size() || model.types[type].descriptor_idx >= model.strings.size())
        return false;
    const std::string& descriptor = model.strings[model.types[type].descriptor_idx].data;
    return descriptor == "J" || descriptor == "D";
}

} // namespace corvane
