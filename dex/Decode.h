// Shared small decoders: LEB128 values, readable type names and the access
// flag words of class lines, fields and methods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

struct Leb128 {
    uint32_t value = 0;
    uint32_t length = 0;  // bytes consumed; 0 when the value runs past end
};

// Decoders over [p, end). They never read at or beyond end.
Leb128 DecodeUleb128(const uint8_t* p, const uint8_t* end);
Leb128 DecodeSleb128(const uint8_t* p, const uint8_t* end);

const char* PrimitiveTypeName(char descriptor);
void AppendClassName(std::string& out, const char* descriptor, size_t length);
std::string DescriptorToName(const char* descriptor, size_t length);
inline std::string DescriptorToName(const std::string& descriptor)
{
    return DescriptorToName(descriptor.data(), descriptor.size());
}

void WriteClassAccessFlags(std::string& out, uint32_t flags);
void WriteFieldAccessFlags(std::string& out, uint32_t flags);
void WriteMethodAccessFlags(std::string& out, uint32_t flags);

} // namespace corvane
