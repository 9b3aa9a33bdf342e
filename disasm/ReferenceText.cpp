/*
 * Turns indexes into a DEX model's tables into text appended to the caller's string. A lookup
 * first follows the index to each part it needs and writes only when these are found, so a false
 * answer leaves the string as it was. Both method forms share one lookup and end in the same
 * signature code; they differ only in how the class is written.
 */
#include "disasm/ReferenceText.h"

#include <string_view>

namespace corvane {

namespace {

std::string_view primitiveName(char descriptor)
{
    switch (descriptor) {
    case 'B': return "byte";
    case 'C': return "char";
    case 'D': return "double";
    case 'F': return "float";
    case 'I': return "int";
    case 'J': return "long";
    case 'S': return "short";
    case 'V': return "void";
    case 'Z': return "boolean";
    default: return "UNKNOWN";
    }
}

} // namespace

void AppendDottedDescriptor(const std::string& descriptor, std::string& out)
{
    std::string_view rest(descriptor);
    size_t dimensions = 0;
    // Stops at one character, so a lone "[" counts no dimension and comes out as "UNKNOWN". "[[I"
    // leaves "I" with two dimensions and becomes "int[][]".
    while (rest.size() > 1 && rest.front() == '[') {
        rest.remove_prefix(1);
        ++dimensions;
    }
    if (rest.size() == 1) {
        out += primitiveName(rest.front());
    } else {
        if (rest.size() >= 2 && rest.front() == 'L' && rest.back() == ';')
            rest = rest.substr(1, rest.size() - 2);
        // Only the text added here has its slashes turned to dots; what the caller had already
        // written stays untouched.
        const size_t start = out.size();
        out += rest;
        for (size_t k = start; k < out.size(); ++k) {
            if (out[k] == '/')
                out[k] = '.';
        }
    }
    for (size_t k = 0; k < dimensions; ++k)
        out += "[]";
}

bool ReferenceText::AppendSignature(uint32_t proto, std::string& out) const
{
    if (proto >= model.protos.size())
        return false;
    const ProtoEntry& entry = model.protos[proto];
    out += '(';
    // Descriptors follow one another without a separator, as in "(ILcom/x/Y;)V".
    for (const uint16_t type : entry.parameterTypes)
        out += *Descriptor(type);  // the loader checked every parameter type
    out += ')';
    out += *Descriptor(entry.return_type_idx);
    return true;
}

bool ReferenceText::AppendField(uint32_t field, std::string& out) const
{
    if (field >= model.fields.size())
        return false;
    const FieldEntry& entry = model.fields[field];
    const std::string* owner = Descriptor(entry.class_idx);
    const std::string* name = String(entry.name_idx);
    const std::string* type = Descriptor(entry.type_idx);
    if (!owner || !name || !type)
        return false;
    out += *owner;
    out += '.';
    out += *name;
    out += ':';
    out += *type;
    return true;
}

// The pointers may be set even when the answer is false, so use them only after true. The proto
// index is checked here too, because callers write the class and name before they ask for the
// signature, and could not take them back.
bool ReferenceText::methodParts(uint32_t method, const std::string*& owner, const std::string*& name) const
{
    if (method >= model.methods.size())
        return false;
    const MethodEntry& entry = model.methods[method];
    owner = Descriptor(entry.class_idx);
    name = String(entry.name_idx);
    return owner && name && entry.proto_idx < model.protos.size();
}

bool ReferenceText::AppendMethod(uint32_t method, std::string& out) const
{
    const std::string* owner = nullptr;
    const std::string* name = nullptr;
    if (!methodParts(method, owner, name))
        return false;
    out += *owner;
    out += '.';
    out += *name;
    out += ':';
    return AppendSignature(model.methods[method].proto_idx, out);
}

bool ReferenceText::AppendDottedMethod(uint32_t method, std::string& out) const
{
    const std::string* owner = nullptr;
    const std::string* name = nullptr;
    if (!methodParts(method, owner, name))
        return false;
    AppendDottedDescriptor(*owner, out);
    out += '.';
    out += *name;
    out += ':';
    // Only the class is dotted; descriptors within the signature keep their slashes.
    return AppendSignature(model.methods[method].proto_idx, out);
}

} // namespace corvane
