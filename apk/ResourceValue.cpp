#include "apk/ResourceValue.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace corvane {

namespace {

// The shortest text that reads back as the same float, always with a point
// or an exponent so that it reads as a number with a fraction.
std::string floatText(float value)
{
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

std::string formatted(const char* format, uint32_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A colour of four bits per channel is stored widened to eight; its
// digits are the upper half of each byte.
std::string shortColor(uint32_t data, int channels)
{
    std::string text = "#";
    const char* digits = "0123456789abcdef";
    for (int k = channels - 1; k >= 0; --k)
        text += digits[(data >> (k * 8 + 4)) & 0xF];
    return text;
}

} // namespace

float ComplexNumber(uint32_t data)
{
    // The mantissa takes the top 24 bits; the radix says where its point is.
    static constexpr float kRadixScale[4] = {1.0f / (1 << 8), 1.0f / (1 << 15), 1.0f / (1 << 23),
                                             1.0f / 2147483648.0f};
    return float(int32_t(data & 0xFFFFFF00u)) * kRadixScale[(data >> 4) & 3];
}

const char* ComplexUnit(uint8_t type, uint32_t data)
{
    static constexpr const char* kDimensionUnits[] = {"px", "dp", "sp", "pt", "in", "mm"};
    static constexpr const char* kFractionUnits[] = {"%", "%p"};
    const uint32_t unit = data & 0xF;
    if (type == ResourceValue::Dimension)
        return unit < 6 ? kDimensionUnits[unit] : "(unit?)";
    return unit < 2 ? kFractionUnits[unit] : "(unit?)";
}

bool ResourceValue::namesResource() const
{
    return data != 0 && (type == Reference || type == Attribute || type == DynamicReference || type == DynamicAttribute);
}

std::string ResourceValue::Shown() const
{
    switch (type) {
    case String:
        return text;
    case IntDecimal:
        return std::to_string(int32_t(data));
    case IntHex:
        return formatted("0x%x", data);
    case Boolean:
        return data ? "true" : "false";
    case Float: {
        float value;
        static_assert(sizeof value == sizeof data);
        std::memcpy(&value, &data, sizeof value);
        return floatText(value);
    }
    case Dimension:
        return floatText(ComplexNumber(data)) + ComplexUnit(type, data);
    case Fraction:
        return floatText(ComplexNumber(data) * 100.0f) + ComplexUnit(type, data);
    case ColorArgb8:
        return formatted("#%08x", data);
    case ColorRgb8:
        return formatted("#%06x", data & 0xFFFFFF);
    case ColorArgb4:
        return shortColor(data, 4);
    case ColorRgb4:
        return shortColor(data, 3);
    case Reference:
    case DynamicReference:
        return data == 0 ? "@null" : formatted("@0x%08x", data);
    case Attribute:
    case DynamicAttribute:
        return formatted("?0x%08x", data);
    case Null:
        if (!text.empty())
            return text;
        return data == 1 ? "@empty" : "@null";
    default:
        if (!text.empty())
            return text;
        return formatted("(type 0x%02x)", type) + formatted("0x%x", data);
    }
}

} // namespace corvane
