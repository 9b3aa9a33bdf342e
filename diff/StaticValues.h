// A static field's initial value, as the class's listing writes it after the
// field's name: read from the class's encoded_array_item, so that a changed
// constant can be shown as its two values without reading listing text.
#pragma once

#include "base/ByteReader.h"
#include "dex/Names.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The initial value of field id field, a static field that class classIndex
// defines: "42", "\"8.0.9\"", "NULL". Nothing when the class gives it none
// (an instance field, or a static field past the end of the values, which
// starts as zero), or when the values before it cannot be read.
std::optional<std::string> StaticValueText(ByteView file, const Names& names, uint32_t classIndex, uint32_t field);

} // namespace corvane
