// One instruction with its operands decoded once, by format, into named
// fields: renderers read vA, the index or the branch offset, never bits.
#pragma once

#include "bytecode/CodeUnits.h"
#include "bytecode/OpcodeTable.h"

#include <array>
#include <cstdint>

namespace corvane {

struct Instruction {
    Op op = Op::NOP;
    const OpcodeInfo* info = &kOpcodeTable[uint8_t(0)];
    uint32_t address = 0;  // in code units from the start of the method
    uint32_t size = 1;     // in code units

    // Register operands in the order the format names them: vA, vB, vC.
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    int64_t literal = 0;     // sign-extended; const/high16 and const-wide/high16 already shifted
    int32_t branch = 0;      // target minus address, in code units
    uint32_t index = 0;      // string, type, field, method, call site, method handle or proto
    uint32_t protoIndex = 0; // the proto of invoke-polymorphic
    // Argument registers of the 35c and 45cc formats, as many as argumentCount
    // says (up to five stand here), or the count of a range starting at
    // firstRegister.
    uint32_t argumentCount = 0;
    std::array<uint32_t, 5> arguments{};
    uint32_t firstRegister = 0;
};

// Decodes the instruction at address; the caller has checked that all of its
// info->size code units lie in the code.
Instruction DecodeInstruction(const CodeUnits& code, uint32_t address);

} // namespace corvane
