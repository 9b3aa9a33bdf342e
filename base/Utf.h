// Conversions between the encodings an app's files use, on bytes, for the
// layers that have no display text: UTF-16 (binary XML), UTF-8 (the command
// line, the output) and MUTF-8 (DEX strings).
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// What DecodeUtf8At gives for bytes that are not UTF-8.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// The character that starts at text[at] and its length in bytes; kNotUtf8
// and a length of one for a sequence that is not UTF-8 (cut short, overlong,
// a surrogate, beyond U+10FFFF).
char32_t DecodeUtf8At(std::string_view text, size_t at, size_t& length);
bool IsValidUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t c);

// UTF-8 of UTF-16 units; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// The MUTF-8 bytes of UTF-8 text, as a DEX file stores that string: NUL as
// C0 80, a supplementary character as two three-byte surrogates. A byte
// that is not UTF-8 becomes U+FFFD.
std::string Utf8ToMutf8(std::string_view text);

// UTF-8 of a DEX file's MUTF-8 bytes: NUL from C0 80, a supplementary
// character from its two surrogates; what is not MUTF-8 (a lone surrogate
// too) becomes U+FFFD. Utf8ToMutf8 gives back every MUTF-8 text this makes.
std::string Mutf8ToUtf8(std::string_view bytes);

// The MUTF-8 bytes of UTF-16 units, each unit (a surrogate too) as one to
// three bytes and NUL as two.
std::string Utf16ToMutf8(std::u16string_view units);

} // namespace corvane
