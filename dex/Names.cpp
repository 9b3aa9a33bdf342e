/*
 * Answers what the items of a DEX file are called by laying told names over the model's own.
 * Setters fill tables indexed by id or maps with packed keys; lookups try those first, then fall
 * back to the model or to nullptr. Telling a class name has further effects: it also renames the
 * arrays of that class and then rewrites the parameter lists that mention a renamed type.
 * AppendTold writes the told names in a fixed order, so equal states give equal text.
 */
#include "dex/Names.h"

#include <algorithm>

namespace corvane {

namespace {

// Both halves keep their full 32 bits, so no two pairs share a key: (1, 2) gives 0x100000002.
// Sorting by key orders by high first, then by low.
uint64_t pairKey(uint32_t high, uint32_t low) { return (uint64_t(high) << 32) | low; }

// The caller must have checked type against the type table; here just the string index is checked.
const std::string* descriptorOf(const DexModel& model, uint32_t type)
{
    const uint32_t index = model.types[type].descriptor_idx;
    return index < model.strings.size() ? &model.strings[index].data : nullptr;
}

template <typename Table, typename Key> const std::string* toldIn(const Table& table, Key key)
{
    const auto given = table.find(key);
    return given == table.end() ? nullptr : &given->second;
}

} // namespace

// The model is held by pointer, so it must outlive this object. The table sizes are taken once,
// here, and NameTable::Set drops ids at or past them.
Names::Names(const DexModel& model)
    : dex(&model)
    , typeNames(model.types.size())
    , methodNames(model.methods.size())
    , fieldNames(model.fields.size())
    , parameterTypeTexts(model.protos.size())
{
}

bool Names::AppendProtoText(uint32_t proto, std::string& out) const
{
    if (proto >= dex->protos.size())
        return false;
    const ProtoEntry& p = dex->protos[proto];
    // A return type outside the type table is left out and the result is still true, so the text
    // then starts at the parenthesis.
    if (p.return_type_idx < dex->types.size())
        out += TypeName(p.return_type_idx);
    out += '(';
    if (const std::string* parameters = ParameterTypes(proto))
        out += *parameters;
    out += ')';
    return true;
}

const std::string* Names::ParameterName(uint32_t method, uint32_t k) const
{
    return parameterNames.empty() ? nullptr : toldIn(parameterNames, pairKey(method, k));
}

const std::string* Names::LocalName(uint32_t method, uint32_t reg, uint32_t startAddress) const
{
    if (localNames.empty())
        return nullptr;
    const auto ofMethod = localNames.find(method);
    return ofMethod == localNames.end() ? nullptr : toldIn(ofMethod->second, pairKey(reg, startAddress));
}

void Names::SetClassName(uint32_t type, std::string name)
{
    ClassNaming one;
    one.emplace_back(type, std::move(name));
    SetClassNames(std::move(one));
}

void Names::SetClassNames(ClassNaming names)
{
    // The keys are views into the model's descriptor strings, not copies; they hold because the
    // map lives no longer than this call.
    std::unordered_map<std::string_view, uint32_t> elements;  // by descriptor
    for (auto& [type, name] : names) {
        if (type >= dex->types.size())
            continue;
        typeNames.Set(type, std::move(name));
        // If an id comes twice in one batch, the later name replaces the earlier one, and the map
        // still leads to that id.
        if (const std::string* descriptor = descriptorOf(*dex, type))
            elements[*descriptor] = type;
    }
    if (elements.empty())
        return;
    // The arrays come first because the parameter lists are built from TypeName, which must
    // already give the new array names.
    RenameArraysOf(elements);
    RewriteParameterTypes();
}

// "[Lcom/x/Y;" and deeper arrays read "Array of " once per dimension before
// the element's name, the told one now.
void Names::RenameArraysOf(const std::unordered_map<std::string_view, uint32_t>& elements)
{
    for (uint32_t t = 0; t < dex->types.size(); ++t) {
        const std::string* descriptor = descriptorOf(*dex, t);
        if (!descriptor || descriptor->empty() || descriptor->front() != '[')
            continue;
        // For "[[Lcom/x/Y;" this is 2, and what follows the brackets, "Lcom/x/Y;", is looked up as
        // a whole. A descriptor of brackets alone has no element and is passed over.
        const size_t dimensions = descriptor->find_first_not_of('[');
        if (dimensions == std::string::npos)
            continue;
        const auto element = elements.find(std::string_view(*descriptor).substr(dimensions));
        if (element == elements.end())
            continue;
        std::string name;
        for (size_t d = 0; d < dimensions; ++d)
            name += "Array of ";
        // Find cannot give nullptr here, since SetClassNames puts an id into elements after
        // setting its name. With Y told as com.x.Payment, the type "[[Lcom/x/Y;" becomes "Array of
        // Array of com.x.Payment".
        typeNames.Set(t, name + *typeNames.Find(element->second));
    }
}

// The parameter lists that name a renamed type are written anew; the others
// stay the file's.
void Names::RewriteParameterTypes()
{
    // All lists are rebuilt from the whole of typeNames, not just from the latest batch, so
    // clearing loses nothing told by earlier calls.
    parameterTypeTexts.clear();
    for (uint32_t p = 0; p < dex->protos.size(); ++p) {
        const ProtoEntry& proto = dex->protos[p];
        const bool renamed = std::any_of(proto.parameterTypes.begin(), proto.parameterTypes.end(),
                                         [&](uint16_t type) { return typeNames.Find(type) != nullptr; });
        // A proto without a text of its own gets none here either, so ParameterTypes keeps
        // answering nullptr for it.
        if (!proto.parameterText || !renamed)
            continue;
        std::string text;
        for (size_t k = 0; k < proto.parameterTypes.size(); ++k) {
            if (k > 0)
                text += ", ";
            text += TypeName(proto.parameterTypes[k]);
        }
        parameterTypeTexts.Set(p, std::move(text));
    }
}

void Names::SetMethodName(uint32_t method, std::string name)
{
    if (method < dex->methods.size())
        methodNames.Set(method, std::move(name));
}

void Names::SetFieldName(uint32_t field, std::string name)
{
    if (field < dex->fields.size())
        fieldNames.Set(field, std::move(name));
}

void Names::SetParameterName(uint32_t method, uint32_t k, std::string name)
{
    // The method is checked but k is not: a name for a parameter that does not exist is stored,
    // and is included in AppendTold.
    if (method < dex->methods.size())
        parameterNames[pairKey(method, k)] = std::move(name);
}

void Names::SetLocalName(uint32_t method, uint32_t reg, uint32_t startAddress, std::string name)
{
    if (method < dex->methods.size())
        localNames[method][pairKey(reg, startAddress)] = std::move(name);
}

void Names::ForgetTold()
{
    // literalNames is left alone here and in anyTold, because those names are not renames.
    typeNames.clear();
    methodNames.clear();
    fieldNames.clear();
    parameterTypeTexts.clear();
    parameterNames.clear();
    localNames.clear();
}

namespace {

// A name with its length first, so that no name can pass for the end of another.
void appendNamed(uint64_t key, const std::string& name, std::string& out)
{
    // Id 7 named "ab" is written as "7:2:ab".
    out += std::to_string(key);
    out += ':';
    out += std::to_string(name.size());
    out += ':';
    out += name;
}

} // namespace

void Names::NameTable::AppendTo(std::string& out) const
{
    for (size_t id = 0; id < byId.size(); ++id) {
        if (byId[id])
            appendNamed(id, *byId[id], out);
    }
    // The mark is written for an empty table too. Without it, a name told for method 3 and the
    // same name told for field 3 would give the same text.
    out += ';';
}

// parameterTypeTexts is not written, because it follows entirely from the model and the type names
// already in the text.
void Names::AppendTold(std::string& out) const
{
    typeNames.AppendTo(out);
    methodNames.AppendTo(out);
    fieldNames.AppendTo(out);
    const auto appendSorted = [&out](const KeyedNames& names) {
        std::vector<std::pair<uint64_t, const std::string*>> sorted;
        for (const auto& [key, name] : names)
            sorted.emplace_back(key, &name);
        // Hash maps have no dependable order, hence the sort. The keys are unique, so the pointers
        // in the pairs never decide it.
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [key, name] : sorted)
            appendNamed(key, *name, out);
        out += ';';
    };
    appendSorted(parameterNames);
    std::vector<uint32_t> methods;
    for (const auto& entry : localNames)
        methods.push_back(entry.first);
    std::sort(methods.begin(), methods.end());
    for (const uint32_t method : methods) {
        // The method id leads its group, since the keys inside hold just the register and start
        // address and may repeat between methods.
        out += std::to_string(method);
        out += '{';
        appendSorted(localNames.at(method));
    }
    out += ';';
}

bool Names::anyTold() const
{
    return !typeNames.empty() || !methodNames.empty() || !fieldNames.empty() || !parameterNames.empty()
        || !localNames.empty();
}

} // namespace corvane
