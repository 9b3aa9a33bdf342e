// A string pool chunk of Android's binary formats (binary XML and the
// resource table): strings in UTF-8 or UTF-16, decoded to UTF-8 once, and
// the style spans that mark parts of a string (<b>, <i>, ...).
//
// Read as Android reads it and no further: every offset is checked against
// the chunk, a count that cannot fit in the chunk is refused, and a string
// that cannot be read is empty and counted in the damage.
#pragma once

#include "base/ByteReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// A marked part of a string: the tag's name (an index into the same pool)
// and the first and last character it covers.
struct StringSpan {
    uint32_t name = 0;
    uint32_t first = 0;
    uint32_t last = 0;
};

class StringPool {
public:
    // The pool chunk at offset chunk of file, of chunkSize bytes (already
    // checked to lie within file) and a header of headerSize bytes. What
    // cannot be read is said in damage.
    static StringPool Read(ByteView file, size_t chunk, size_t chunkSize, uint16_t headerSize,
                           std::vector<std::string>& damage);

    // An index that names no string reads as empty.
    const std::string& operator[](uint32_t index) const;
    size_t size() const { return strings.size(); }
    bool empty() const { return strings.empty(); }
    // The spans of the string at index; none for most strings.
    const std::vector<StringSpan>& Spans(uint32_t index) const;

private:
    void ReadStrings(ByteView pool, ByteReader& offsets, uint32_t count, size_t start, bool utf8, size_t& bad);
    void ReadStyles(ByteView pool, ByteReader& offsets, uint32_t count, size_t start);

    std::vector<std::string> strings;
    std::vector<std::vector<StringSpan>> styles;
};

} // namespace corvane
