// The lines dexdump -d writes for the methods of one DEX file's classes: per
// method the heading and its instructions, built from the file's own names.
// Damage (code that runs past its end, an index past its table) shows where
// it is and ends nothing but the method's code.
#pragma once

#include "base/ByteReader.h"
#include "base/WorkBudget.h"
#include "disasm/BytecodeLines.h"
#include "disasm/InstructionText.h"
#include "disasm/ReferenceText.h"
#include "dex/DexModel.h"

#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

class Disassembler {
public:
    // budget, when given, is shared with other writers of the same file and
    // cuts the text short once spent.
    Disassembler(ByteView file, const DexModel& model, WorkBudget* budget = nullptr);

    // The lines of the class's methods that have code.
    ClassBytecode Class(uint32_t classIndex) const;
    // Their text alone, appended to out: what corvane-dump --bytecode writes.
    // False when the class data could not be read to its end.
    bool AppendClassText(uint32_t classIndex, std::string& out) const;
    // One method whose code_item starts at codeOffset.
    MethodBytecode Method(uint32_t methodIndex, uint32_t accessFlags, uint32_t codeOffset) const;

    // Most text one method may take: a code item shared by every method, or
    // one that names a long string at every instruction, asks for far more.
    static constexpr size_t kMaxMethodText = size_t(64) << 20;

private:
    using MethodVisitor = std::function<void(uint32_t methodIndex, uint32_t accessFlags, uint32_t codeOffset)>;
    bool forEachMethodWithCode(uint32_t classIndex, const MethodVisitor& visit) const;
    void appendMethod(uint32_t methodIndex, uint32_t codeOffset, std::string& out,
                      std::vector<BytecodeLine>* lines) const;

    ByteView file;
    const DexModel& model;
    WorkBudget* budget;
    ReferenceText references;
    InstructionText instructions;
};

} // namespace corvane
