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
#include <vector>

namespace corvane {

// What the translator wrote for one instruction, for a writer that arranges
// the statements otherwise (the structured view): the local variables that
// start before it, then its statement, as offsets in the method's text.
struct TranslatedInstruction {
    uint32_t address = 0;
    uint32_t size = 0;
    int level = 0;  // the depth its lines were written at
    size_t localsStart = 0;
    size_t statementStart = 0;
    size_t end = 0;
    // For an if: where the names of the registers it compares stand in the
    // names told with the list, as the statement wrote them, so that the
    // test can be written the other way round.
    uint32_t leftAt = 0;
    uint32_t leftLength = 0;
    uint32_t rightAt = 0;
    uint32_t rightLength = 0;
};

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

    // Each instruction's text is told here from now on, the list and the
    // names emptied at each method; none stops it.
    void RecordInstructionsIn(std::vector<TranslatedInstruction>* list, std::string* names)
    {
        instructions = list;
        instructionNames = names;
    }

    // How often each opcode has been translated so far.
    const std::array<uint64_t, 256>& opcodeCounts() const { return counts; }

private:
    void ReadTriesAndDebugHead(MethodState& m);
    // Writes what stands at address before its instruction: label and try.
    void WriteLabelAndTry(MethodState& m, uint32_t address);
    void RecordInstruction(const MethodState& m, const Instruction& insn, size_t localsStart, size_t statementStart);
    void RecordReference(const Instruction& insn, size_t statementStart);

    ByteView file;
    const Names& names;
    const DexModel& model;
    WorkBudget* budget;
    CodeMarks marks;
    RowRecorder* references = nullptr;
    std::vector<TranslatedInstruction>* instructions = nullptr;
    std::string* instructionNames = nullptr;
    std::array<uint64_t, 256> counts{};
};

} // namespace corvane
