// Display text from the DEX file's MUTF-8 bytes. The model and the listing
// files keep the bytes as they are; only what people see is decoded.
#pragma once

#include <QtCore/QString>

#include <string>

namespace corvane {

// Invalid sequences become U+FFFD; surrogate pairs written as two three-byte
// sequences combine into one character, as Java wrote them.
QString DecodeMutf8(const char* bytes, size_t length);
inline QString DecodeMutf8(const std::string& bytes) { return DecodeMutf8(bytes.data(), bytes.size()); }
inline QString DecodeMutf8(const QByteArray& bytes) { return DecodeMutf8(bytes.constData(), size_t(bytes.size())); }

// The MUTF-8 bytes of a text: NUL as C0 80, every UTF-16 unit (surrogates
// too) as one to three bytes, the way DEX files store strings.
QByteArray EncodeMutf8(const QString& text);

} // namespace corvane
