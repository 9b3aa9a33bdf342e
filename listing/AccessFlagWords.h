// The words that access flags add to class lines, field lines and method
// heads, each followed by a blank, in the order listings have always shown.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

void WriteClassAccessFlags(std::string& out, uint32_t flags);
void WriteFieldAccessFlags(std::string& out, uint32_t flags);
void WriteMethodAccessFlags(std::string& out, uint32_t flags);

} // namespace corvane
