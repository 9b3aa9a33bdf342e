// Number texts and register names that the listing writer and the translator
// both write.
#pragma once

#include <array>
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

// Hexadecimal digits without prefix, at least minDigits of them.
inline void AppendHexDigits(std::string& out, uint64_t value, bool upper, int minDigits = 1)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[16];
    int n = 0;
    do {
        buffer[15 - n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n < minDigits && n < 16)
        buffer[15 - n++] = '0';
    out.append(buffer + 16 - n, size_t(n));
}

// "v" and the number: the name a register has when nothing names it.
inline const std::string& PlainRegisterName(size_t r)
{
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> n;
        for (size_t i = 0; i < n.size(); ++i)
            n[i] = "v" + std::to_string(i);
        return n;
    }();
    return names[r];
}

} // namespace corvane
