// What a pre-scan of a method's code learns, per code-unit address: where
// labels, try blocks and payloads stand and what each handler catches.
#pragma once

#include "base/ByteReader.h"
#include "bytecode/CodeUnits.h"
#include "dex/CodeItem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

// -1 where nothing applies. Kept between methods so that its buffers are reused.
struct CodeMarks {
    std::vector<int32_t> labelAt;      // address itself when a jump, case or handler leads here
    std::vector<int32_t> tryStart;     // index of a try_item that starts here
    std::vector<int32_t> tryEnd;       // index of a try_item whose last instruction is here
    std::vector<int64_t> handlerType;  // type_idx caught here, -1 for catch-all, -2 for none
    std::vector<uint8_t> payload;      // 1 where a payload starts (stepped over, not decoded)

    // Marks the code of one method; the instructions must lie in file.
    void Scan(ByteView file, const CodeUnits& code, const TryItems& tries);

private:
    void Reset(size_t units);
    void MarkLabel(int64_t address);
    void MarkBranchTargets(const CodeUnits& code, uint32_t address);
    void MarkHandlers(ByteView file, const TryItems& tries, int32_t tryIndex, uint32_t units, uint64_t& handlerPairs);
};

} // namespace corvane
