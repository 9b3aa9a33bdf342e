/*
 * Finds the line covering a code address by binary search over the lines' start addresses, then a
 * check of its length.
 */
#include "disasm/BytecodeLines.h"

#include <algorithm>

namespace corvane {

std::optional<size_t> MethodBytecode::LineAt(uint32_t address) const
{
    // Lines after the heading stand in rising address order.
    const auto after = std::upper_bound(lines.begin(), lines.end(), address, [](uint32_t a, const BytecodeLine& line) {
        return line.kind != BytecodeLine::Kind::Heading && a < line.address;
    });
    if (after == lines.begin())
        return std::nullopt;
    const BytecodeLine& line = *(after - 1);
    // A line of zero units still answers for its own address; one of two units at 4 covers 4 and
    // 5.
    if (line.kind == BytecodeLine::Kind::Heading || address - line.address >= std::max<uint32_t>(line.units, 1))
        return std::nullopt;
    return size_t(after - 1 - lines.begin());
}

} // namespace corvane
