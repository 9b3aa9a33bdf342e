// A typed value as Android's resources and binary XML store it (Res_value):
// a type byte and 32 bits of data, and for a string the text it names.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

struct ResourceValue {
    enum Type : uint8_t {
        Null = 0x00,
        Reference = 0x01,
        Attribute = 0x02,
        String = 0x03,
        Float = 0x04,
        Dimension = 0x05,
        Fraction = 0x06,
        DynamicReference = 0x07,
        DynamicAttribute = 0x08,
        IntDecimal = 0x10,
        IntHex = 0x11,
        Boolean = 0x12,
        ColorArgb8 = 0x1c,
        ColorRgb8 = 0x1d,
        ColorArgb4 = 0x1e,
        ColorRgb4 = 0x1f,
    };
    uint8_t type = Null;
    uint32_t data = 0;
    std::string text;  // a string value's text, or an XML attribute's raw text

    // As written in a resource file, without a table to name references:
    // the text, 12 or 0x1f, true/false, 16.0dp, 50.0%, #ff00ff00,
    // "@0x7f010000" for a reference and "?0x7f010000" for an attribute.
    std::string Shown() const;
    bool isInteger() const { return type >= IntDecimal && type <= ColorRgb4; }
    // A reference or attribute that names a resource by id.
    bool namesResource() const;
};

// A dimension or fraction's number as Android computes it from the packed
// mantissa and radix, and the unit's name ("dp", "sp", "%", "%p" ...).
float ComplexNumber(uint32_t data);
const char* ComplexUnit(uint8_t type, uint32_t data);

} // namespace corvane
