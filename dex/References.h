// What code and class lines refer to: a method, field, type or string id of
// one DEX file. The same method or class has other ids in the other DEX
// files of an app, so across files a target is known by its descriptor text,
// written the way DEX descriptors are: "Lcom/x/Y;->name(ILjava/lang/String;)V"
// (method), "Lcom/x/Y;->name:I" (field), "Lcom/x/Y;" (type), or a string's
// MUTF-8 bytes in double quotes.
#pragma once

#include "dex/DexModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class TargetKind : uint8_t { Method, Field, Type, String };

struct Target {
    TargetKind kind = TargetKind::Type;
    uint32_t index = 0;
    bool operator==(const Target& other) const { return kind == other.kind && index == other.index; }
};

// A target as descriptors write it, taken apart.
struct TargetText {
    TargetKind kind = TargetKind::Type;
    std::string owner;  // the class of a member; the descriptor of a type; the bytes of a string
    std::string name;   // of a member
    std::string type;   // a field's type descriptor, or a method's "(parameters)return"
};

// The target's descriptor parts; nullopt when an index on the way lies outside
// its table (a damaged file).
std::optional<TargetText> DescribeTarget(const DexModel& model, Target target);
// The whole descriptor text.
std::string TargetDescriptor(const TargetText& text);
// Reads a descriptor text; nullopt when it is none of the four forms.
std::optional<TargetText> ParseTargetDescriptor(std::string_view descriptor);

// The id that the text names in model, nullopt when the file has none.
std::optional<uint32_t> FindTarget(const DexModel& model, const TargetText& text);
// Every type id whose descriptor is the type's, or an array of it, at any depth.
std::vector<uint32_t> TypeAndArraysOf(const DexModel& model, const std::string& descriptor);

// The class_defs index of the class whose descriptor is given, or nullopt.
std::optional<uint32_t> FindClassDef(const DexModel& model, const std::string& descriptor);

// Appends "(parameters)return" of proto id proto to out; false, with nothing
// appended, when an index on the way lies past its table.
bool AppendProtoDescriptor(const DexModel& model, uint32_t proto, std::string& out);

// The descriptor of type id index, or nullopt past the tables.
const std::string* TypeDescriptor(const DexModel& model, uint32_t index);

} // namespace corvane
