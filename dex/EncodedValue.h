// The parts of encoded_value that every reader needs: the value types, and
// the little-endian bytes that hold a value of a given width.
#pragma once

#include "base/ByteReader.h"

#include <cstdint>

namespace corvane {

enum class ValueType : uint8_t {
    Byte = 0x00,
    Short = 0x02,
    Char = 0x03,
    Int = 0x04,
    Long = 0x06,
    Float = 0x10,
    Double = 0x11,
    MethodType = 0x15,
    MethodHandle = 0x16,
    String = 0x17,
    Type = 0x18,
    Field = 0x19,
    Method = 0x1A,
    Enum = 0x1B,
    Array = 0x1C,
    Annotation = 0x1D,
    Null = 0x1E,
    Boolean = 0x1F,
};

// The type byte of a value: the type in its low five bits, the argument (the
// width less one, or a boolean) in the high three.
struct ValueHead {
    explicit ValueHead(uint8_t typeByte) : type(typeByte & 0x1F), argument(typeByte >> 5) {}
    unsigned type;
    unsigned argument;
    unsigned width() const { return argument + 1; }
};

// n little-endian bytes as an unsigned number.
inline uint64_t ReadValueBytes(ByteReader& at, unsigned n)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i)
        value |= uint64_t(at.u1()) << (8 * i);
    return value;
}

// The value of n bytes, sign-extended from its top bit.
inline int64_t SignExtend(uint64_t value, unsigned n)
{
    if (n >= 8)
        return int64_t(value);
    const unsigned bits = 8 * n;
    const uint64_t sign = uint64_t(1) << (bits - 1);
    return int64_t((value ^ sign) - sign);
}

} // namespace corvane
