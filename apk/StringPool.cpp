/*
 * Decodes a string pool chunk into two lists, strings and style spans, both looked up by string
 * index. Read checks the header and the two counts first, then passes a single reader over the
 * offset tables to ReadStrings and on to ReadStyles, so these must run in that order. A bad header
 * or string count gives an empty pool; a bad style count costs just the styles.
 */
#include "apk/StringPool.h"

#include "base/TextFormat.h"
#include "base/Utf.h"

namespace corvane {

namespace {

constexpr uint32_t kUtf8Flag = 1u << 8;
constexpr uint32_t kSpansEnd = 0xFFFFFFFFu;
// Three 32-bit fields: name, first and last.
constexpr size_t kSpanBytes = 12;

std::string hex(size_t value)
{
    std::string text = "0x";
    AppendHexDigits(text, uint32_t(value), HexCase::Lower, 8);
    return text;
}

// Lengths of one or two units: the high bit of the first says two.
bool readUtf8(ByteView pool, size_t at, std::string& text)
{
    ByteReader r(pool, at);
    // With the high bit set, the low 7 bits are the upper part of the length: 0x81 0x2C gives 1 <<
    // 8 | 0x2C, or 300.
    const auto length = [&r] {
        const uint8_t first = r.u1();
        return first & 0x80 ? size_t((first & 0x7F) << 8 | r.u1()) : size_t(first);
    };
    // The value is not needed, but it must be read to bring the reader to the byte count behind
    // it.
    length();  // in characters
    const size_t bytes = length();
    if (r.failed() || bytes > r.remaining())
        return false;
    text.assign(reinterpret_cast<const char*>(pool.data + r.offset()), bytes);
    return true;
}

bool readUtf16(ByteView pool, size_t at, std::string& text)
{
    ByteReader r(pool, at);
    size_t units = r.u2();
    // The same scheme in 16-bit units: 0x8001 0x0002 gives 1 << 16 | 2, or 65538 units.
    if (units & 0x8000)
        units = (units & 0x7FFF) << 16 | r.u2();
    // Checked before the buffer is made, so a false length cannot ask for more memory than the
    // chunk could fill.
    if (r.failed() || !r.hasRoomFor(units, 2))
        return false;
    std::u16string chars(units, u'\0');
    for (size_t k = 0; k < units; ++k)
        chars[k] = char16_t(r.u2());
    text = Utf16ToUtf8(chars);
    return true;
}

} // namespace

StringPool StringPool::Read(ByteView file, size_t chunk, size_t chunkSize, uint16_t headerSize,
                            std::vector<std::string>& damage)
{
    StringPool pool;
    // The first 8 bytes are the header all chunks share; the five fields read here bring it to the
    // 28 bytes asked for below.
    ByteReader head(file, chunk + 8);
    const uint32_t count = head.u4();
    uint32_t styleCount = head.u4();
    const uint32_t flags = head.u4();
    const uint32_t stringsStart = head.u4();
    const uint32_t stylesStart = head.u4();
    if (head.failed() || headerSize < 28 || headerSize > chunkSize || chunkSize > file.size - chunk) {
        damage.push_back("string pool at " + hex(chunk) + ": its header is cut short");
        return pool;
    }
    // Both offset tables lie between the header and the end of the chunk.
    const size_t room = (chunkSize - headerSize) / 4;
    // A chunk of 100 bytes with a 28-byte header has room for 18 offsets, strings and styles
    // together. Once count has passed this test, room - count below cannot wrap.
    if (count > room) {
        damage.push_back("string pool at " + hex(chunk) + ": " + std::to_string(count)
                         + " strings do not fit in it");
        return pool;
    }
    // Styles only mark parts of strings: without them the strings still read.
    if (styleCount > room - count) {
        damage.push_back("string pool at " + hex(chunk) + ": " + std::to_string(styleCount)
                         + " styles do not fit in it");
        styleCount = 0;
    }
    // Offsets from here on count from the chunk's start, not the file's.
    const ByteView bytes{file.data + chunk, chunkSize};
    ByteReader offsets(bytes, headerSize);
    size_t bad = 0;
    pool.ReadStrings(bytes, offsets, count, stringsStart, (flags & kUtf8Flag) != 0, bad);
    pool.ReadStyles(bytes, offsets, styleCount, stylesStart);
    if (bad > 0)
        damage.push_back("string pool at " + hex(chunk) + ": " + std::to_string(bad) + " strings run past its end");
    return pool;
}

void StringPool::ReadStrings(ByteView pool, ByteReader& offsets, uint32_t count, size_t start, bool utf8, size_t& bad)
{
    strings.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        const size_t at = start + offsets.u4();
        std::string text;
        if (!(utf8 ? readUtf8(pool, at, text) : readUtf16(pool, at, text)))
            ++bad;
        // A string that failed is added empty, so that later strings keep their index.
        strings.push_back(std::move(text));
    }
}

// Each style is a list of spans ended by a name of all ones; one that runs
// past the chunk keeps the spans read so far.
void StringPool::ReadStyles(ByteView pool, ByteReader& offsets, uint32_t count, size_t start)
{
    // Style k belongs to string k. There may be fewer styles than strings; Spans answers for the
    // others with an empty list.
    styles.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        ByteReader spans(pool, start + offsets.u4());
        // The end mark takes 4 bytes, less than a span. If it lies too near the chunk's end for a
        // whole span, the loop stops for lack of room, with the same result.
        while (spans.hasRoomFor(1, kSpanBytes)) {
            StringSpan span;
            span.name = spans.u4();
            if (span.name == kSpansEnd)
                break;
            span.first = spans.u4();
            span.last = spans.u4();
            styles[k].push_back(span);
        }
    }
}

const std::string& StringPool::operator[](uint32_t index) const
{
    // Static, so that the reference returned for an index out of range stays valid after the call.
    static const std::string none;
    return index < strings.size() ? strings[index] : none;
}

const std::vector<StringSpan>& StringPool::Spans(uint32_t index) const
{
    static const std::vector<StringSpan> none;
    return index < styles.size() ? styles[index] : none;
}

} // namespace corvane
