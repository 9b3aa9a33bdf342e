// Readable type names: primitive keywords, dotted class names, "Array of "
// once per dimension, "unknown" for anything else.
#pragma once

#include <cstddef>
#include <string>

namespace corvane {

const char* PrimitiveTypeName(char descriptor);
// The class name of a descriptor without its 'L': slashes become dots, every
// ';' is dropped, and control characters are escaped as listings escape them.
void AppendClassName(std::string& out, const char* descriptor, size_t length);
std::string DescriptorToName(const char* descriptor, size_t length);
inline std::string DescriptorToName(const std::string& descriptor)
{
    return DescriptorToName(descriptor.data(), descriptor.size());
}

} // namespace corvane
