/*
 * Turns raw DEX encodings into plain values and readable text. The LEB128 functions wrap a
 * ByteReader over a bounded range and report how far it got. Type descriptors go through
 * DescriptorToName, which hands class names to AppendClassName and single letters to
 * PrimitiveTypeName, while the access flag writers share one loop over three word tables.
 */
#include "dex/Decode.h"

#include "dex/ByteReader.h"

namespace corvane {

Leb128 DecodeUleb128(const uint8_t* p, const uint8_t* end)
{
    ByteReader reader(p, size_t(end - p));
    const uint32_t value = reader.uleb128();
    // The reader starts at 0, so its offset is the number of bytes consumed. A length of 0 marks
    // failure, as even the value 0 takes one byte.
    return reader.ok() ? Leb128{value, uint32_t(reader.offset())} : Leb128{};
}

Leb128 DecodeSleb128(const uint8_t* p, const uint8_t* end)
{
    ByteReader reader(p, size_t(end - p));
    // A negative value is kept as its 32-bit pattern: the byte 0x7F decodes to -1 and is returned
    // as 0xFFFFFFFF, which the caller casts back.
    const uint32_t value = uint32_t(reader.sleb128());
    return reader.ok() ? Leb128{value, uint32_t(reader.offset())} : Leb128{};
}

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
    out.reserve(out.size() + length);
    for (size_t i = 0; i < length; ++i) {
        const char c = descriptor[i];
        if (c == '/')
            out += '.';
        else if (c != ';')
            out += c;
    }
}

std::string DescriptorToName(const char* d, size_t length)
{
    std::string name;
    if (length == 0)
        return PrimitiveTypeName('\0');
    if (length == 1)
        return PrimitiveTypeName(d[0]);
    if (d[0] == 'L') {
        AppendClassName(name, d + 1, length - 1);
        return name;
    }
    // "[[I" gives "Array of Array of int"; brackets with nothing after them end in "unknown".
    if (d[0] == '[') {
        size_t dims = 0;
        while (dims < length && d[dims] == '[')
            ++dims;
        name.reserve(dims * 9 + length);
        for (size_t i = 0; i < dims; ++i)
            name += "Array of ";
        if (dims < length && d[dims] == 'L')
            AppendClassName(name, d + dims + 1, length - dims - 1);
        else
            name += PrimitiveTypeName(dims < length ? d[dims] : '\0');
        return name;
    }
    return PrimitiveTypeName(d[0]);
}

namespace {

struct FlagWord {
    uint32_t bit;
    const char* text;
};

template <size_t N> void writeFlags(std::string& out, uint32_t flags, const FlagWord (&words)[N])
{
    // Words come out in table order, not bit order, and bits without a table entry are dropped.
    // Method flags 0x0009 give "public static ".
    for (const FlagWord& word : words) {
        if (flags & word.bit)
            out += word.text;
    }
}

const FlagWord kClassFlags[] = {
    {0x0001, "public "}, {0x0010, "final "}, {0x0200, "interface "}, {0x0400, "abstract "},
    {0x1000, "synthetic "}, {0x2000, "annotation "}, {0x4000, "enumerated "},
};

// Fields and methods need separate tables because bits are reused: 0x0040 is volatile here but
// bridge on a method.
const FlagWord kFieldFlags[] = {
    {0x0001, "public "}, {0x0002, "private "}, {0x0004, "protected "}, {0x0008, "static "},
    {0x0010, "final "}, {0x0040, "volatile "}, {0x0080, "transient "}, {0x1000, "synthetic "},
    {0x4000, "enum "},
};

// "synchronized " comes before "final ", and "*strict*" has no trailing blank:
// that is how method heads have always read.
const FlagWord kMethodFlags[] = {
    {0x00001, "public "}, {0x00002, "private "}, {0x00004, "protected "}, {0x00008, "static "},
    {0x00020, "synchronized "}, {0x00010, "final "}, {0x00040, "bridge "}, {0x00080, "*varargs* "},
    {0x00100, "native "}, {0x00400, "abstract "}, {0x00800, "*strict*"}, {0x01000, "synthetic "},
    {0x20000, "declared synchronized "},
};

} // namespace

void WriteClassAccessFlags(std::string& out, uint32_t flags) { writeFlags(out, flags, kClassFlags); }
void WriteFieldAccessFlags(std::string& out, uint32_t flags) { writeFlags(out, flags, kFieldFlags); }
void WriteMethodAccessFlags(std::string& out, uint32_t flags) { writeFlags(out, flags, kMethodFlags); }

} // namespace corvane
