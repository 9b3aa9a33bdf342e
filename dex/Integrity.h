// The two integrity values of a DEX header, computed over the file itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane {

// Both ranges end at fileSize (the header's file_size) but never past the
// size bytes that exist.
uint32_t ComputeAdler32(const uint8_t* data, size_t size, uint32_t fileSize);
std::array<uint8_t, 20> ComputeSha1(const uint8_t* data, size_t size, uint32_t fileSize);

// Adler-32 of a plain byte range, starting from a = 1, b = 0.
uint32_t Adler32(const uint8_t* data, size_t length);

} // namespace corvane
