/*
 * Appends the words for the flag bits set in a class, field or method. Each kind has its own
 * table, since one bit can mean different things: 0x0040 is "volatile " on a field and "bridge "
 * on a method.
 */
#include "listing/AccessFlagWords.h"

#include <cstddef>

namespace corvane {

namespace {

struct FlagWord {
    uint32_t bit;
    const char* text;
};

template <size_t N> void writeFlags(std::string& out, uint32_t flags, const FlagWord (&words)[N])
{
    // The table's order decides the order of the words, and bits without an entry are skipped.
    // Method flags 0x0019 give "public static final ".
    for (const FlagWord& word : words) {
        if (flags & word.bit)
            out += word.text;
    }
}

// Class flags 0x0601 give "public interface abstract ". Bit 0x4000 reads "enumerated " here but
// "enum " on fields.
const FlagWord kClassFlags[] = {
    {0x0001, "public "}, {0x0010, "final "}, {0x0200, "interface "}, {0x0400, "abstract "},
    {0x1000, "synthetic "}, {0x2000, "annotation "}, {0x4000, "enumerated "},
};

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
