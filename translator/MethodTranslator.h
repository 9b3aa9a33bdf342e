// Translation of one method's bytecode into pseudo-statements: labels at jump
// targets, try/catch blocks from the try items, local variables from the
// debug information, and one statement per instruction.
#pragma once

#include "dex/DexModel.h"
#include "listing/RegisterTable.h"
#include "listing/WorkBudget.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct CodeItemHead {
    uint32_t offset = 0;  // file offset of the code_item
    uint16_t registers_size = 0;
    uint16_t ins_size = 0;
    uint16_t outs_size = 0;
    uint16_t tries_size = 0;
    uint32_t debug_info_off = 0;
    uint32_t insns_size = 0;
};

struct TranslationResult {
    uint64_t instructions = 0;
    uint64_t damaged = 0;
};

// What the pre-scan learns about a method, per code-unit address; -1 where
// nothing applies. Kept between methods so that its buffers are reused.
struct CodeMarks {
    std::vector<int32_t> labelAt;      // address itself when a jump, case or handler leads here
    std::vector<int32_t> tryStart;     // index of a try_item that starts here
    std::vector<int32_t> tryEnd;       // index of a try_item whose last instruction is here
    std::vector<int64_t> handlerType;  // type_idx caught here, -1 for catch-all, -2 for none
    std::vector<uint8_t> payload;      // 1 where a payload starts (stepped over, not decoded)
    void reset(size_t units);
};

class MethodTranslator {
public:
    MethodTranslator(const DexBytes& file, const DexModel& model, WorkBudget* budget);

    // Most text one method may produce; a longer body is cut short.
    static constexpr size_t kMaxMethodOutput = size_t(64) << 20;

    // Appends the body lines of the method whose code_item head is given; the
    // caller has checked that the instructions lie inside the file.
    TranslationResult TranslateMethodBody(RegisterTable& registers, const CodeItemHead& code, uint32_t classIndex,
                                          std::string& out);

    // How often each opcode has been translated so far.
    const std::array<uint64_t, 256>& opcodeCounts() const { return counts; }

private:
    struct Method;
    void ScanMethodBody(Method& m);
    void RunDebugInfo(Method& m, uint32_t address);
    void WriteTryEnd(Method& m, uint32_t tryIndex);
    bool Render(Method& m, uint32_t address, uint8_t op, uint32_t size);
    void BadLine(Method& m, const char* what, uint64_t fileOffset);

    const DexBytes& file;
    const DexModel& model;
    WorkBudget* budget;
    CodeMarks marks;
    std::array<uint64_t, 256> counts{};
};

} // namespace corvane
