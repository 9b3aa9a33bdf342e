// Number texts and indentation that every writer of listing text shares, and
// file text made safe for one line of output. They
// append to one growing byte buffer: no formatted string is made per number.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace corvane {

inline void AppendDecimal(std::string& out, int64_t value)
{
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

inline void AppendUnsigned(std::string& out, uint64_t value)
{
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

enum class HexCase { Lower, Upper };

// Hexadecimal digits without prefix, at least minDigits of them.
inline void AppendHexDigits(std::string& out, uint64_t value, HexCase letters, int minDigits = 1)
{
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // All sixteen digits, in a loop that does not depend on the value; the
    // leading zeros the text does not need are left out.
    char buffer[16];
    for (int k = 0; k < 16; ++k)
        buffer[15 - k] = digits[(value >> (4 * k)) & 0xF];
    const int needed = (64 - __builtin_clzll(value | 1) + 3) / 4;
    const int n = std::max(needed, std::min(minDigits, 16));
    out.append(buffer + 16 - n, size_t(n));
}

// A negative value shows as the 16 digits of its 64-bit two's complement.
inline void AppendSignedHex(std::string& out, int64_t value, HexCase letters = HexCase::Lower)
{
    AppendHexDigits(out, uint64_t(value), letters);
}

// Four blanks per level of nesting.
inline void AppendIndent(std::string& out, int level)
{
    static const std::string blanks(4 * 64, ' ');
    while (level > 64) {
        out += blanks;
        level -= 64;
    }
    if (level > 0)
        out.append(blanks, 0, size_t(4 * level));
}

// Text from a file for a line of a message or of tool output: a control
// character (a line break would fake a line of its own) becomes \xNN.
inline std::string PrintableText(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = uint8_t(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        shown += "\\x";
        AppendHexDigits(shown, byte, HexCase::Lower, 2);
    }
    return shown;
}

} // namespace corvane
