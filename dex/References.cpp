/*
 * Turns ids of one model into descriptor text, and such text back into ids. DescribeTarget takes
 * an id apart into a TargetText and TargetDescriptor joins the parts; ParseTargetDescriptor splits
 * text again and FindTarget looks the parts up, possibly in another model than they came from.
 * Searches are linear scans that return the first match, or all matches for TypeAndArraysOf.
 * Indices read from the model are checked before use, so a damaged entry gives no answer or no
 * match.
 */
#include "dex/References.h"

#include <algorithm>

namespace corvane {

namespace {

const std::string* stringAt(const DexModel& model, uint32_t index)
{
    return index < model.strings.size() ? &model.strings[index].data : nullptr;
}

// "(parameters)return" of proto index, or nullopt past the tables.
std::optional<std::string> protoDescriptor(const DexModel& model, uint32_t index)
{
    std::string text;
    return AppendProtoDescriptor(model, index, text) ? std::optional<std::string>(std::move(text)) : std::nullopt;
}

// The type arrives as an optional so that callers can pass on a failed lookup; one missing part
// makes the whole description fail.
std::optional<TargetText> describeMember(const DexModel& model, TargetKind kind, uint32_t classIdx,
                                         uint32_t nameIdx, std::optional<std::string> type)
{
    const std::string* owner = TypeDescriptor(model, classIdx);
    const std::string* name = stringAt(model, nameIdx);
    if (!owner || !name || !type)
        return std::nullopt;
    return TargetText{kind, *owner, *name, std::move(*type)};
}

// The scan walks the whole table in the worst case, so a caller with many targets pays for it each
// time.
std::optional<uint32_t> findType(const DexModel& model, const std::string& descriptor)
{
    for (uint32_t t = 0; t < model.types.size(); ++t) {
        const std::string* text = TypeDescriptor(model, t);
        if (text && *text == descriptor)
            return t;
    }
    return std::nullopt;
}

std::optional<uint32_t> findString(const DexModel& model, const std::string& bytes)
{
    for (uint32_t s = 0; s < model.strings.size(); ++s) {
        if (model.strings[s].data == bytes)
            return s;
    }
    return std::nullopt;
}

template <typename Entry, typename TypeOf>
std::optional<uint32_t> findMember(const DexModel& model, const std::vector<Entry>& members, const TargetText& text,
                                   TypeOf typeOf)
{
    // The owner is resolved to an id once, so that the loop can turn down members of other classes
    // by comparing integers. A file that does not mention the owner ends the search here.
    const std::optional<uint32_t> owner = findType(model, text.owner);
    if (!owner)
        return std::nullopt;
    for (uint32_t m = 0; m < members.size(); ++m) {
        const Entry& member = members[m];
        if (member.class_idx != *owner)
            continue;
        const std::string* name = stringAt(model, member.name_idx);
        // typeOf comes last because it may build a string, which is worth doing just for members
        // whose class and name already match. A damaged type reads as empty text, which never
        // equals a type that ParseTargetDescriptor produced.
        if (name && *name == text.name && typeOf(member) == text.type)
            return m;
    }
    return std::nullopt;
}

} // namespace

bool AppendProtoDescriptor(const DexModel& model, uint32_t proto, std::string& out)
{
    if (proto >= model.protos.size())
        return false;
    // Text already in out belongs to the caller. Cutting back to this length on failure removes
    // just the half-written descriptor.
    const size_t start = out.size();
    const ProtoEntry& entry = model.protos[proto];
    out += '(';
    for (uint16_t type : entry.parameterTypes) {
        const std::string* descriptor = TypeDescriptor(model, type);
        if (!descriptor) {
            out.resize(start);
            return false;
        }
        out += *descriptor;
    }
    const std::string* returned = TypeDescriptor(model, entry.return_type_idx);
    if (!returned) {
        out.resize(start);
        return false;
    }
    out += ')';
    out += *returned;
    return true;
}

// Both steps are checked: the type id against the type table, then its descriptor index against
// the strings. The pointer leads into the model and is valid as long as the model's strings are.
const std::string* TypeDescriptor(const DexModel& model, uint32_t index)
{
    return index < model.types.size() ? stringAt(model, model.types[index].descriptor_idx) : nullptr;
}

std::optional<TargetText> DescribeTarget(const DexModel& model, Target target)
{
    const uint32_t i = target.index;
    switch (target.kind) {
    case TargetKind::Method:
        if (i >= model.methods.size())
            return std::nullopt;
        return describeMember(model, TargetKind::Method, model.methods[i].class_idx, model.methods[i].name_idx,
                              protoDescriptor(model, model.methods[i].proto_idx));
    case TargetKind::Field: {
        if (i >= model.fields.size())
            return std::nullopt;
        const std::string* type = TypeDescriptor(model, model.fields[i].type_idx);
        return describeMember(model, TargetKind::Field, model.fields[i].class_idx, model.fields[i].name_idx,
                              type ? std::optional<std::string>(*type) : std::nullopt);
    }
    case TargetKind::Type:
        // Types and strings have a single part, which goes into owner; name and type stay empty.
        if (const std::string* descriptor = TypeDescriptor(model, i))
            return TargetText{TargetKind::Type, *descriptor, {}, {}};
        return std::nullopt;
    case TargetKind::String:
        if (const std::string* bytes = stringAt(model, i))
            return TargetText{TargetKind::String, *bytes, {}, {}};
        return std::nullopt;
    }
    return std::nullopt;
}

std::string TargetDescriptor(const TargetText& text)
{
    switch (text.kind) {
    // A method's type already starts with its parenthesis, so it needs no separator, while a field
    // needs the colon: "LY;->run()V" against "LY;->size:I".
    case TargetKind::Method: return text.owner + "->" + text.name + text.type;
    case TargetKind::Field: return text.owner + "->" + text.name + ":" + text.type;
    case TargetKind::Type: return text.owner;
    // Quotes inside the string are not escaped. Reading it back still works, because
    // ParseTargetDescriptor looks at the first and last characters alone.
    case TargetKind::String: return "\"" + text.owner + "\"";
    }
    return {};
}

std::optional<TargetText> ParseTargetDescriptor(std::string_view text)
{
    // Strings are tested first, since their bytes may contain "->" or look like a type. The length
    // test keeps a single quote mark from counting as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return TargetText{TargetKind::String, std::string(text.substr(1, text.size() - 2)), {}, {}};
    const size_t arrow = text.find("->");
    if (arrow == std::string_view::npos) {
        // Array brackets are skipped to reach the element: in "[[I" it sits at 2, and the length 3
        // is one more, so it passes as a primitive.
        const size_t element = text.find_first_not_of('[');
        // A class needs at least one character between 'L' and ';', so "La;" passes and "L;" does
        // not. The npos test must come first, as it guards the indexing and also covers empty
        // text.
        const bool isClass = element != std::string_view::npos && text[element] == 'L' && text.back() == ';'
            && text.size() - element >= 3;
        const bool isPrimitive = element != std::string_view::npos && text.size() == element + 1
            && std::string_view("ZBSCIJFDV").find(text[element]) != std::string_view::npos;
        const bool isType = isClass || isPrimitive;
        if (!isType)
            return std::nullopt;
        return TargetText{TargetKind::Type, std::string(text), {}, {}};
    }
    const std::string_view owner = text.substr(0, arrow);
    const std::string_view member = text.substr(arrow + 2);
    if (owner.empty() || member.empty())
        return std::nullopt;
    const size_t paren = member.find('(');
    const size_t colon = member.find(':');
    // In "main([Ljava/lang/String;)V" the parenthesis is at 4, which gives the name "main" and
    // leaves the rest, parenthesis included, as the type. A closing parenthesis must follow, but
    // the types themselves are not checked.
    if (paren != std::string_view::npos && paren > 0 && member.find(')', paren) != std::string_view::npos)
        return TargetText{TargetKind::Method, std::string(owner), std::string(member.substr(0, paren)),
                          std::string(member.substr(paren))};
    // Both sides of the colon must be non-empty: "size:I" gives "size" and "I", while "size:" is
    // refused.
    if (colon != std::string_view::npos && colon > 0 && colon + 1 < member.size())
        return TargetText{TargetKind::Field, std::string(owner), std::string(member.substr(0, colon)),
                          std::string(member.substr(colon + 1))};
    return std::nullopt;
}

std::optional<uint32_t> FindTarget(const DexModel& model, const TargetText& text)
{
    switch (text.kind) {
    case TargetKind::Method:
        return findMember(model, model.methods, text, [&](const MethodEntry& m) {
            return protoDescriptor(model, m.proto_idx).value_or(std::string());
        });
    case TargetKind::Field:
        return findMember(model, model.fields, text, [&](const FieldEntry& f) {
            const std::string* type = TypeDescriptor(model, f.type_idx);
            return type ? *type : std::string();
        });
    case TargetKind::Type: return findType(model, text.owner);
    case TargetKind::String: return findString(model, text.owner);
    }
    return std::nullopt;
}

std::vector<uint32_t> TypeAndArraysOf(const DexModel& model, const std::string& descriptor)
{
    std::vector<uint32_t> found;
    for (uint32_t t = 0; t < model.types.size(); ++t) {
        const std::string* text = TypeDescriptor(model, t);
        if (!text || text->size() < descriptor.size())
            continue;
        // The surplus length is the number of dimensions if the match holds: "[[LY;" against "LY;"
        // leaves 2.
        const size_t dimensions = text->size() - descriptor.size();
        // A matching end is not enough: "La/LY;" also ends in "LY;", but its first three
        // characters are not brackets. With a surplus of 0 the bracket test passes by itself,
        // which lets the type itself in.
        if (text->compare(dimensions, std::string::npos, descriptor) == 0
            && std::all_of(text->begin(), text->begin() + std::ptrdiff_t(dimensions), [](char c) { return c == '['; }))
            found.push_back(t);
    }
    return found;
}

std::optional<uint32_t> FindClassDef(const DexModel& model, const std::string& descriptor)
{
    for (uint32_t c = 0; c < model.classes.size(); ++c) {
        // class_idx is a type id, so the descriptor is reached through the type table. The value
        // returned is the position in model.classes and must not be used as a type id.
        const std::string* text = TypeDescriptor(model, model.classes[c].class_idx);
        if (text && *text == descriptor)
            return c;
    }
    return std::nullopt;
}

} // namespace corvane
