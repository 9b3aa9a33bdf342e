#include "dex/Integrity.h"

#include <QtCore/QCryptographicHash>

#include <algorithm>

namespace corvane {

namespace {

constexpr size_t kChecksumStart = 12;   // after magic and checksum
constexpr size_t kSignatureStart = 32;  // after magic, checksum and signature

size_t rangeEnd(size_t size, uint32_t fileSize) { return std::min<size_t>(size, fileSize); }

} // namespace

uint32_t Adler32(const uint8_t* data, size_t length)
{
    constexpr uint32_t kModulus = 65521;
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits before
    // the reduction; reducing once per run gives the same value as per byte.
    constexpr size_t kRun = 5552;
    uint32_t a = 1, b = 0;
    while (length > 0) {
        const size_t run = std::min(length, kRun);
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
        data += run;
        length -= run;
    }
    return (b << 16) | a;
}

uint32_t ComputeAdler32(const uint8_t* data, size_t size, uint32_t fileSize)
{
    const size_t end = rangeEnd(size, fileSize);
    return end > kChecksumStart ? Adler32(data + kChecksumStart, end - kChecksumStart) : 1u;
}

std::array<uint8_t, 20> ComputeSha1(const uint8_t* data, size_t size, uint32_t fileSize)
{
    const size_t end = rangeEnd(size, fileSize);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (end > kSignatureStart)
        hash.addData(QByteArrayView(data + kSignatureStart, qsizetype(end - kSignatureStart)));
    const QByteArray digest = hash.result();
    std::array<uint8_t, 20> out{};
    std::copy_n(reinterpret_cast<const uint8_t*>(digest.constData()), out.size(), out.begin());
    return out;
}

} // namespace corvane
