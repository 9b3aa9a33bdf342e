// The instructions of one method as 16-bit code units. The caller has checked
// that all of them lie inside the file; addresses are in code units.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

class CodeUnits {
public:
    CodeUnits(const uint8_t* insns, uint32_t count) : insns(insns), count(count) {}

    uint32_t size() const { return count; }
    const uint8_t* bytes() const { return insns; }
    uint16_t unit(uint32_t a) const { return uint16_t(insns[2 * size_t(a)] | (insns[2 * size_t(a) + 1] << 8)); }
    uint32_t unit32(uint32_t a) const { return uint32_t(unit(a)) | (uint32_t(unit(a + 1)) << 16); }

private:
    const uint8_t* insns;
    uint32_t count;
};

} // namespace corvane
