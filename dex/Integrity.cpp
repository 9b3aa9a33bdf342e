#include "dex/Integrity.h"

#include <libdeflate.h>
#include <nettle/sha1.h>

#include <algorithm>

namespace corvane {

namespace {

constexpr size_t kChecksumStart = 12;   // after magic and checksum
constexpr size_t kSignatureStart = 32;  // after magic, checksum and signature

size_t rangeEnd(size_t size, uint32_t fileSize) { return std::min<size_t>(size, fileSize); }

} // namespace

// libdeflate's vectorised Adler-32 and nettle's SHA-1, which uses the CPU's
// SHA instructions where it has them: both run over every byte of every DEX
// file opened, several times faster than plain loops.
uint32_t Adler32(const uint8_t* data, size_t length) { return libdeflate_adler32(1, data, length); }

uint32_t ComputeAdler32(const uint8_t* data, size_t size, uint32_t fileSize)
{
    const size_t end = rangeEnd(size, fileSize);
    return end > kChecksumStart ? Adler32(data + kChecksumStart, end - kChecksumStart) : 1u;
}

std::array<uint8_t, 20> ComputeSha1(const uint8_t* data, size_t size, uint32_t fileSize)
{
    const size_t end = rangeEnd(size, fileSize);
    sha1_ctx hash;
    sha1_init(&hash);
    if (end > kSignatureStart)
        sha1_update(&hash, end - kSignatureStart, data + kSignatureStart);
    std::array<uint8_t, 20> out{};
    sha1_digest(&hash, out.size(), out.data());
    return out;
}

} // namespace corvane
