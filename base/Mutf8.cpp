/*
 * Decodes MUTF-8 for display along one of two paths: a scan for the byte pairs that standard UTF-8
 * forbids decides between Qt's own decoder and a hand-written loop. The loop writes UTF-16 units
 * straight into a string sized beforehand, and a second pass then replaces unpaired surrogates.
 * Encoding is handed to Utf16ToMutf8.
 */
#include "base/Mutf8.h"

#include "base/Utf.h"

#include <cstring>

namespace corvane {

namespace {

// Where MUTF-8 and standard UTF-8 part ways: an encoded NUL (C0 80) and
// supplementary characters written as two three-byte surrogates (ED A0..BF ...).
bool needsOwnDecoder(const unsigned char* p, size_t length)
{
    // After a match on the last byte, ++at reaches the end; memchr then gets a length of zero and
    // returns null, which ends the loop.
    for (const unsigned char* at = p; (at = static_cast<const unsigned char*>(std::memchr(at, 0xED, size_t(p + length - at))));
         ++at) {
        if (at + 1 < p + length && at[1] >= 0xA0 && at[1] <= 0xBF)
            return true;
    }
    for (const unsigned char* at = p; (at = static_cast<const unsigned char*>(std::memchr(at, 0xC0, size_t(p + length - at))));
         ++at) {
        if (at + 1 < p + length && at[1] == 0x80)
            return true;
    }
    return false;
}

} // namespace

QString DecodeMutf8(const char* bytes, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (!needsOwnDecoder(p, length))
        return QString::fromUtf8(bytes, qsizetype(length));  // invalid bytes become U+FFFD there too

    // No sequence gives more units than it has bytes, so length units are enough and the writes
    // through w need no bounds check.
    QString out(qsizetype(length), Qt::Uninitialized);
    char16_t* w = reinterpret_cast<char16_t*>(out.data());
    const auto continuation = [&](size_t at) { return at < length && (p[at] & 0xC0) == 0x80; };
    // ED A0 BD ED B8 80 takes the three-byte branch twice and leaves D83D DE00, which in UTF-16
    // already is U+1F600: no joining step is needed.
    size_t i = 0;
    while (i < length) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *w++ = b;
            ++i;
        } else if ((b & 0xE0) == 0xC0 && continuation(i + 1)) {
            *w++ = char16_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            *w++ = char16_t(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if ((b & 0xF8) == 0xF0 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            // Standard UTF-8 for a supplementary character: not MUTF-8, but seen in the wild.
            const char32_t c = char32_t(((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6)
                                        | (p[i + 3] & 0x3F));
            // An overlong form such as F0 80 80 80 gives 0 and fails here; its four bytes become a
            // single U+FFFD.
            if (c >= 0x10000 && c <= 0x10FFFF) {
                *w++ = QChar::highSurrogate(c);
                *w++ = QChar::lowSurrogate(c);
            } else {
                *w++ = QChar::ReplacementCharacter;
            }
            i += 4;
        } else {
            *w++ = QChar::ReplacementCharacter;
            // Only the offending byte is skipped, so a valid character right after it is still
            // decoded.
            ++i;
        }
    }
    out.truncate(qsizetype(w - reinterpret_cast<char16_t*>(out.data())));
    // A lone surrogate cannot be shown; pairs stay as they are.
    char16_t* s = reinterpret_cast<char16_t*>(out.data());
    const qsizetype n = out.size();
    for (qsizetype k = 0; k < n; ++k) {
        if (QChar::isHighSurrogate(s[k]) && k + 1 < n && QChar::isLowSurrogate(s[k + 1]))
            ++k;
        else if (QChar::isSurrogate(s[k]))
            s[k] = QChar::ReplacementCharacter;
    }
    return out;
}

QByteArray EncodeMutf8(const QString& text)
{
    // The size is passed along, so a NUL inside the text does not end it.
    return QByteArray::fromStdString(
        Utf16ToMutf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()))));
}

} // namespace corvane
