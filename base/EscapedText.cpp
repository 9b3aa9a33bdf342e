#include "base/EscapedText.h"

#include "base/TextFormat.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

namespace {

// The bytes that can start something to escape, or that are a backslash.
constexpr std::array<bool, 256> kWatched = [] {
    std::array<bool, 256> watched{};
    for (int b = 0; b < 0x20; ++b)
        watched[size_t(b)] = true;
    for (const int b : {0x5C, 0x7F, 0xC0, 0xC2, 0xE2, 0xED})
        watched[size_t(b)] = true;
    return watched;
}();

// Where the next byte at or after from stands that may need a look: a control,
// a backslash, DEL, or any byte of a multi-byte character. Every string of a
// listing passes here, and most hold none, so 16 bytes are tested at a time.
size_t nextWatched(std::string_view text, size_t from)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i backslash = _mm_set1_epi8(0x5C);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (; text.size() - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        // Signed, below a blank means a control or a byte from 0x80 on.
        const __m128i hits = _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                                          _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, del)));
        if (const int mask = _mm_movemask_epi8(hits); mask != 0)
            return from + size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    while (from < text.size()) {
        const uint8_t b = uint8_t(text[from]);
        if (b < 0x20 || b == 0x5C || b >= 0x7F)
            return from;
        ++from;
    }
    return from;
}

uint8_t byteAt(std::string_view text, size_t at) { return at < text.size() ? uint8_t(text[at]) : 0; }

bool isSurrogate(std::string_view text, size_t at, uint8_t lowest, uint8_t highest)
{
    return byteAt(text, at) == 0xED && byteAt(text, at + 1) >= lowest && byteAt(text, at + 1) <= highest
        && (byteAt(text, at + 2) & 0xC0) == 0x80;
}

// A high surrogate followed by a low one: one character, shown as it is.
bool isSurrogatePair(std::string_view text, size_t at)
{
    return isSurrogate(text, at, 0xA0, 0xAF) && isSurrogate(text, at + 3, 0xB0, 0xBF);
}

// An escape that stands for the character at text[at], and how many bytes
// that character takes; no escape (zero bytes) for a character written as it is.
struct Escape {
    const char* text = nullptr;  // a fixed escape, or
    uint32_t unit = 0;           // the code unit of a \uXXXX escape
    size_t length = 0;
};

Escape escapeAt(std::string_view text, size_t at)
{
    const uint8_t b = byteAt(text, at);
    switch (b) {
    case '\t': return {"\\t", 0, 1};
    case '\n': return {"\\n", 0, 1};
    case '\r': return {"\\r", 0, 1};
    case '\b': return {"\\b", 0, 1};
    case '\f': return {"\\f", 0, 1};
    default: break;
    }
    if (b < 0x20 || b == 0x7F)
        return {nullptr, b, 1};
    // MUTF-8 writes NUL in two bytes. Before an octal digit \0 would read as
    // the start of a longer octal escape.
    if (b == 0xC0 && byteAt(text, at + 1) == 0x80) {
        const uint8_t next = byteAt(text, at + 2);
        return next >= '0' && next <= '7' ? Escape{nullptr, 0, 2} : Escape{"\\0", 0, 2};
    }
    if (b == 0xC2 && byteAt(text, at + 1) >= 0x80 && byteAt(text, at + 1) <= 0x9F)
        return {nullptr, byteAt(text, at + 1), 2};
    if (b == 0xE2 && byteAt(text, at + 1) == 0x80 && (byteAt(text, at + 2) == 0xA8 || byteAt(text, at + 2) == 0xA9))
        return {nullptr, 0x2000u | (byteAt(text, at + 2) - 0x80u), 3};
    if ((isSurrogate(text, at, 0xA0, 0xAF) && !isSurrogatePair(text, at)) || isSurrogate(text, at, 0xB0, 0xBF))
        return {nullptr, 0xD000u | (uint32_t(byteAt(text, at + 1) & 0x3F) << 6) | (byteAt(text, at + 2) & 0x3Fu), 3};
    return {};
}

// Whether what is written from text[at] on would make a backslash before it an escape.
bool continuesEscape(std::string_view text, size_t at)
{
    if (at >= text.size())
        return false;
    switch (text[at]) {
    case '\\': case 'n': case 't': case 'r': case 'b': case 'f': case '0': case 'u': return true;
    default: return escapeAt(text, at).length != 0;
    }
}

void appendEscape(std::string& out, const Escape& escape)
{
    if (escape.text) {
        out += escape.text;
        return;
    }
    out += "\\u";
    AppendHexDigits(out, escape.unit, HexCase::Lower, 4);
}

} // namespace

void AppendEscaped(std::string& out, std::string_view text)
{
    size_t plainFrom = 0;
    for (size_t at = nextWatched(text, 0); at < text.size(); at = nextWatched(text, at)) {
        if (!kWatched[uint8_t(text[at])]) {
            ++at;
            continue;
        }
        out.append(text.data() + plainFrom, at - plainFrom);
        if (text[at] == '\\') {
            out += continuesEscape(text, at + 1) ? "\\\\" : "\\";
            plainFrom = ++at;
            continue;
        }
        const Escape escape = escapeAt(text, at);
        if (escape.length == 0) {  // a character shown as it is
            plainFrom = at;
            at += isSurrogatePair(text, at) ? 6 : 1;
            continue;
        }
        appendEscape(out, escape);
        at += escape.length;
        plainFrom = at;
    }
    out.append(text.data() + plainFrom, text.size() - plainFrom);
}

std::string Escaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    AppendEscaped(escaped, text);
    return escaped;
}

} // namespace corvane
