/*
 * Converts between UTF-16, UTF-8 and MUTF-8 by walking the input one character or unit at a time
 * and appending to a growing string. The two decoders report through length how many bytes they
 * took, at least one even for bad input, and the loops advance by it, so they always end.
 * appendUnit writes everything up to three bytes for both output encodings; a flag sets how NUL is
 * written.
 */
#include "base/Utf.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace corvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One to three bytes per UTF-16 unit; NUL as two, as MUTF-8 has it.
void appendUnit(std::string& out, char32_t c, bool nulAsTwoBytes)
{
    // c must be below 0x10000. For example, 0x20AC takes the last branch and becomes E2 82 AC.
    if (c < 0x80 && !(c == 0 && nulAsTwoBytes)) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

void AppendUtf8(std::string& out, char32_t c)
{
    // Surrogates are not checked here and would come out as three bytes that are not UTF-8; the
    // converters below replace or combine them before calling.
    if (c < 0x10000) {
        appendUnit(out, c, false);
        return;
    }
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
}

char32_t DecodeUtf8At(std::string_view text, size_t at, size_t& length)
{
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut short fails
    // the ordinary test below.
    const auto byte = [&](size_t k) { return at + k < text.size() ? (unsigned char)text[at + k] : 0u; };
    const unsigned char b = byte(0);
    length = 1;
    if (b < 0x80)
        return b;
    const size_t count = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (count == 0)
        return kNotUtf8;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes.
    char32_t c = b & (0x7F >> count);
    for (size_t k = 1; k < count; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return kNotUtf8;
        c = (c << 6) | (byte(k) & 0x3F);
    }
    // Indexed by count, the smallest value that needs that many bytes. C0 80 decodes to 0, below
    // 0x80, so MUTF-8's NUL is refused as UTF-8.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[count] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kNotUtf8;
    length = count;
    return c;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        if (DecodeUtf8At(text, at, length) == kNotUtf8)
            return false;
    }
    return true;
}

std::string Utf16ToUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t k = 0; k < units.size(); ++k) {
        const char32_t c = units[k];
        if (isHighSurrogate(c) && k + 1 < units.size() && isLowSurrogate(units[k + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (char32_t(units[k + 1]) - 0xDC00));
            ++k;
        } else {
            AppendUtf8(out, isHighSurrogate(c) || isLowSurrogate(c) ? kReplacement : c);
        }
    }
    return out;
}

std::string Utf8ToMutf8(std::string_view text)
{
    // ASCII but NUL is written alike in both: most names are simply copied.
    if (std::all_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte != 0 && byte < 0x80;
        }))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        const char32_t decoded = DecodeUtf8At(text, at, length);
        const char32_t c = decoded == kNotUtf8 ? kReplacement : decoded;
        if (c < 0x10000) {
            appendUnit(out, c, true);
        } else {
            // The reverse split: U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten
            // bits DE00, written as ED A0 BD ED B8 80.
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10), true);
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), true);
        }
    }
    return out;
}

std::string Utf16ToMutf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (const char16_t unit : units)
        appendUnit(out, unit, true);
    return out;
}

namespace {

// One unit of MUTF-8 at bytes[at] (one to three bytes), or none.
std::optional<char16_t> mutf8UnitAt(std::string_view bytes, size_t at, size_t& length)
{
    const auto byte = [&](size_t k) { return at + k < bytes.size() ? uint8_t(bytes[at + k]) : 0; };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        length = 1;
        // A plain zero byte is not MUTF-8. A read at the end of bytes also lands here, so looking
        // ahead for a second surrogate needs no check of its own.
        return lead == 0 ? std::nullopt : std::optional<char16_t>(lead);
    }
    if ((lead & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80) {
        length = 2;
        const char16_t unit = char16_t(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
        // Zero is the one overlong value let through, for C0 80. C1 81 would be 0x41 and is
        // refused, with both its bytes consumed.
        return unit == 0 || unit >= 0x80 ? std::optional<char16_t>(unit) : std::nullopt;
    }
    if ((lead & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80) {
        length = 3;
        const char16_t unit = char16_t(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
        // Surrogates pass as ordinary units; pairing them is left to Mutf8ToUtf8.
        return unit >= 0x800 ? std::optional<char16_t>(unit) : std::nullopt;
    }
    length = 1;
    return std::nullopt;
}

} // namespace

std::string Mutf8ToUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0, length = 0; at < bytes.size(); at += length) {
        const std::optional<char16_t> unit = mutf8UnitAt(bytes, at, length);
        if (!unit) {
            AppendUtf8(text, 0xFFFD);
            continue;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            size_t nextLength = 0;
            const std::optional<char16_t> low = mutf8UnitAt(bytes, at + length, nextLength);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                AppendUtf8(text, 0x10000 + ((char32_t(*unit) - 0xD800) << 10) + (char32_t(*low) - 0xDC00));
                // Both halves are consumed only when they pair. Otherwise length still covers the
                // first alone, and the next round decodes what follows on its own.
                length += nextLength;
                continue;
            }
        }
        AppendUtf8(text, *unit >= 0xD800 && *unit <= 0xDFFF ? char32_t(0xFFFD) : char32_t(*unit));
    }
    return text;
}

} // namespace corvane
