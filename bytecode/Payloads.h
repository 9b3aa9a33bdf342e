// The data that switch and fill-array-data instructions point at. Payloads
// stand among the instructions; they are found through the instructions that
// name them and stepped over at their own length wherever they stand.
#pragma once

#include "bytecode/CodeUnits.h"

#include <cstdint>

namespace corvane {

enum class PayloadKind : uint16_t {
    PackedSwitch = 0x0100,
    SparseSwitch = 0x0200,
    FillArrayData = 0x0300,
};

// A code unit that opens a payload of some kind: 0x00 below one of the kinds.
inline bool IsPayloadHead(uint16_t unit) { return (unit & 0xFF) == 0 && (unit >> 8) >= 1 && (unit >> 8) <= 3; }

// Length in code units of the payload that starts at a, when one of any kind
// starts there and fits in the code; 0 otherwise.
inline uint32_t PayloadLength(const CodeUnits& code, uint32_t a)
{
    const uint32_t units = code.size();
    if (a >= units)
        return 0;
    uint64_t length = 0;
    switch (PayloadKind(code.unit(a))) {
    case PayloadKind::PackedSwitch:
        if (a + 1 >= units)
            return 0;
        length = 4 + 2 * uint64_t(code.unit(a + 1));
        break;
    case PayloadKind::SparseSwitch:
        if (a + 1 >= units)
            return 0;
        length = 2 + 4 * uint64_t(code.unit(a + 1));
        break;
    case PayloadKind::FillArrayData: {
        if (uint64_t(a) + 4 > units)
            return 0;
        const uint64_t bytes = uint64_t(code.unit(a + 1)) * code.unit32(a + 2);
        length = 4 + (bytes + 1) / 2;
        break;
    }
    default:
        return 0;
    }
    return uint64_t(a) + length <= units ? uint32_t(length) : 0;
}

// The address of the payload of the given kind at a + offset, when a whole
// one stands there; -1 otherwise.
inline int64_t FindPayload(const CodeUnits& code, uint32_t a, int32_t offset, PayloadKind kind)
{
    const int64_t p = int64_t(a) + offset;
    if (p < 0 || p >= int64_t(code.size()) || code.unit(uint32_t(p)) != uint16_t(kind)
        || PayloadLength(code, uint32_t(p)) == 0)
        return -1;
    return p;
}

// The cases of a switch: a packed-switch-payload holds consecutive keys from
// a first one and a target per key; a sparse-switch-payload holds its keys,
// then their targets.
struct SwitchPayload {
    SwitchPayload(const CodeUnits& code, uint32_t at, PayloadKind kind)
        : code(code), at(at), packed(kind == PayloadKind::PackedSwitch) {}
    uint32_t size() const { return code.unit(at + 1); }
    int32_t key(uint32_t i) const
    {
        return int32_t(packed ? code.unit32(at + 2) + i : code.unit32(at + 2 + 2 * i));
    }
    int32_t target(uint32_t i) const
    {
        return int32_t(packed ? code.unit32(at + 4 + 2 * i) : code.unit32(at + 2 + 2 * size() + 2 * i));
    }
    const CodeUnits& code;
    uint32_t at;
    bool packed;
};

// fill-array-data-payload: count elements of width bytes each.
struct FillArrayDataPayload {
    FillArrayDataPayload(const CodeUnits& code, uint32_t at) : code(code), at(at) {}
    uint32_t width() const { return code.unit(at + 1); }
    uint32_t count() const { return code.unit32(at + 2); }
    uint64_t element(uint32_t i) const
    {
        const uint8_t* data = code.bytes() + 2 * (size_t(at) + 4);
        uint64_t value = 0;
        for (uint32_t k = 0; k < width(); ++k)
            value |= uint64_t(data[size_t(i) * width() + k]) << (8 * k);
        return value;
    }
    const CodeUnits& code;
    uint32_t at;
};

} // namespace corvane
