/*
 * Turns DEX type descriptors into readable names. DescriptorToName picks the form by the first
 * character and hands class names to AppendClassName, which replaces slashes and escapes the
 * result, and primitives to PrimitiveTypeName.
 */
#include "dex/TypeNames.h"

#include "base/EscapedText.h"

namespace corvane {

const char* PrimitiveTypeName(char descriptor)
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
    default: return "unknown";
    }
}

void AppendClassName(std::string& out, const char* descriptor, size_t length)
{
    // The name is built apart from out, so that escaping touches just this name and not what the
    // caller already wrote.
    std::string dotted;
    dotted.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char c = descriptor[i];
        if (c == '/')
            dotted += '.';
        else if (c != ';')
            dotted += c;
    }
    // A readable name stays on one line and shows no invisible character.
    AppendEscaped(out, dotted);
}

std::string DescriptorToName(const char* d, size_t length)
{
    std::string name;
    if (length == 0)
        return PrimitiveTypeName('\0');
    // A lone 'L' or '[' ends here as "unknown", so the branches below have at least one character
    // after the first.
    if (length == 1)
        return PrimitiveTypeName(d[0]);
    if (d[0] == 'L') {
        AppendClassName(name, d + 1, length - 1);
        return name;
    }
    if (d[0] == '[') {
        size_t dims = 0;
        while (dims < length && d[dims] == '[')
            ++dims;
        // "Array of " is 9 characters long.
        name.reserve(dims * 9 + length);
        for (size_t i = 0; i < dims; ++i)
            name += "Array of ";
        // "[[I" has 2 dimensions and gives "Array of Array of int". Brackets with nothing after
        // them pass a zero character, which reads as "unknown".
        if (dims < length && d[dims] == 'L')
            AppendClassName(name, d + dims + 1, length - dims - 1);
        else
            name += PrimitiveTypeName(dims < length ? d[dims] : '\0');
        return name;
    }
    return PrimitiveTypeName(d[0]);
}

} // namespace corvane
