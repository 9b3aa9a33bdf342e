/*
 * Turns MUTF-8 bytes into UTF-16 text in two passes. Pure ASCII leaves early as a Latin-1 copy;
 * other input is decoded sequence by sequence, then surrogates without a partner are replaced.
 * Malformed bytes become replacement characters, so there is no error result.
 */
#include "dex/Mutf8.h"

namespace corvane {

QString DecodeMutf8(const char* bytes, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length && p[i] < 0x80)
        ++i;
    if (i == length)
        return QString::fromLatin1(bytes, qsizetype(length));

    QString out;
    out.reserve(qsizetype(length));
    out.append(QLatin1String(bytes, qsizetype(i)));
    // The bound is tested before the read, so a sequence cut off at the end falls to the last
    // branch.
    const auto continuation = [&](size_t at) { return at < length && (p[at] & 0xC0) == 0x80; };
    while (i < length) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
        } else if ((b & 0xE0) == 0xC0 && continuation(i + 1)) {
            // C0 80 comes out as U+0000 here, which is how MUTF-8 writes a zero.
            out.append(QChar(char16_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F))));
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            // Surrogates arrive one per sequence: ED A0 BD gives 0xD83D and ED B8 80 gives 0xDE00,
            // together one character.
            out.append(QChar(char16_t(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F))));
            i += 3;
        } else if ((b & 0xF8) == 0xF0 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            // Standard UTF-8 for a supplementary character: not MUTF-8, but seen in the wild.
            const char32_t c = char32_t(((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6)
                                        | (p[i + 3] & 0x3F));
            if (c >= 0x10000 && c <= 0x10FFFF) {
                out.append(QChar(QChar::highSurrogate(c)));
                out.append(QChar(QChar::lowSurrogate(c)));
            } else {
                out.append(QChar(QChar::ReplacementCharacter));
            }
            i += 4;
        } else {
            out.append(QChar(QChar::ReplacementCharacter));
            // One byte is skipped, so a valid sequence starting right after it is still read.
            ++i;
        }
    }
    // A lone surrogate cannot be shown; pairs stay as they are.
    for (qsizetype k = 0; k < out.size(); ++k) {
        const QChar c = out.at(k);
        if (c.isHighSurrogate() && k + 1 < out.size() && out.at(k + 1).isLowSurrogate())
            ++k;
        else if (c.isSurrogate())
            out[k] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

} // namespace corvane
