// translator/: turns a method's bytecode into pseudo-statements, one per
// instruction: a driver that walks the code, and one renderer per group of
// instructions.
//
// The driver: labels at jump targets, try/catch blocks from the try items,
// local variables from the debug information, and each instruction's
// statement from the renderer of its group.
#pragma once

#include "base/ByteReader.h"
#include "base/WorkBudget.h"
#include "bytecode/Instruction.h"
#include "dex/CodeItem.h"
#include "dex/DexModel.h"
#include "dex/Names.h"
#include "translator/CodeMarks.h"
#include "translator/MethodState.h"
#include "translator/RowRecorder.h"
#include "translator/RegisterTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

class MethodTranslator {
public:
    MethodTranslator(ByteView file, const Names& names, WorkBudget* budget);

    // Most text one method may produce; a longer body is cut short.
    static constexpr size_t kMaxMethodOutput = size_t(64) << 20;

    // Appends the body lines of method id methodIndex of class classIndex,
    // whose code_item head is given; the caller has checked that the
    // instructions lie inside the file.
    TranslationResult TranslateMethodBody(RegisterTable& registers, const CodeItemHead& code, uint32_t classIndex,
                                          uint32_t methodIndex, std::string& out);

    // Each instruction that names a method, field, type or string is recorded
    // here from now on, at the line its statement starts, and so is what each
    // row of a body is.
    void RecordReferencesIn(RowRecorder* recorder) { references = recorder; }

    // How often each opcode has been translated so far.
    const std::array<uint64_t, 256>& opcodeCounts() const { return counts; }

private:
    void ReadTriesAndDebugHead(MethodState& m);
    // Writes what stands at address before its instruction: label, try, locals.
    void WriteBefore(MethodState& m, uint32_t address);
    void RecordReference(const Instruction& insn, size_t statementStart);

    ByteView file;
    const Names& names;
    const DexModel& model;
    WorkBudget* budget;
    CodeMarks marks;
    RowRecorder* references = nullptr;
    std::array<uint64_t, 256> counts{};
};

} // namespace corvane
