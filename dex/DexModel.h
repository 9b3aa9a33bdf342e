// In-memory model of one opened DEX file: the header copy, the map list and the
// identifier tables, each indexed by its DEX index. String data is kept as the
// file's MUTF-8 bytes; nothing here decodes it.
#pragma once

#include "translator/OpcodeTable.h"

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
    bool notDefined = true;
};

struct MethodEntry {
    uint16_t class_idx = 0;
    uint16_t proto_idx = 0;
    uint32_t name_idx = 0;
    bool notDefined = true;
};

struct ClassDataInfo {
    uint32_t static_fields_size = 0;
    uint32_t instance_fields_size = 0;
    uint32_t direct_methods_size = 0;
    uint32_t virtual_methods_size = 0;
    uint32_t cursor = 0;  // file offset of the next encoded_field / encoded_method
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

// The bytes of an opened DEX file, valid while the file is mapped.
struct DexBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

class DexModel {
public:
    DexModel() = default;

    HeaderItem header;
    MapList mapList;
    std::vector<StringEntry> strings;
    std::vector<TypeEntry> types;
    std::vector<ProtoEntry> protos;
    std::vector<FieldEntry> fields;
    std::vector<MethodEntry> methods;
    std::vector<ClassEntry> classes;
    const OpcodeTable& opcodes = kOpcodeTable;

    // The loaders, in the order in which a file is read. Each fills one part of
    // the model and returns an empty string, or the reason the file is refused.
    [[nodiscard]] std::string CopyHeader(const DexBytes& file);
    [[nodiscard]] std::string ValidateLayout(const DexBytes& file) const;
    [[nodiscard]] std::string ReadMapSize(const DexBytes& file);
    [[nodiscard]] std::string LoadMapItems(const DexBytes& file);
    [[nodiscard]] std::string LoadStringIds(const DexBytes& file);
    [[nodiscard]] std::string LoadTypeIds(const DexBytes& file);
    [[nodiscard]] std::string LoadProtoIds(const DexBytes& file);
    [[nodiscard]] std::string LoadFieldIds(const DexBytes& file);
    [[nodiscard]] std::string LoadMethodIds(const DexBytes& file);
    [[nodiscard]] std::string LoadClassDefs(const DexBytes& file);

    // True when no table has been loaded: the state of a fresh model.
    bool isEmpty() const
    {
        return mapList.items.empty() && strings.empty() && types.empty() && protos.empty()
            && fields.empty() && methods.empty() && classes.empty();
    }

private:
    // Bytes the loaders have copied out of the file so far. Tables that share
    // data (two ids naming one string, protos sharing a long type_list) could
    // otherwise multiply a small file into an unbounded amount of memory.
    uint64_t copiedBytes = 0;
    uint64_t copyBudget = 0;
    bool spend(uint64_t bytes);
};

} // namespace corvane
