// The text of one instruction after its "|ADDR: ", as dexdump -d writes it:
// the mnemonic, the operands by format, literals in both their forms, branch
// targets with their offsets, and what an index names.
//
// Where dexdump's own text misleads, this writes what the code does:
//  - goto/32 shows its target and offset as goto/16 does; dexdump shows only
//    the raw offset ("#fffffff9").
//  - const-wide/32 shows its literal as the 32-bit int it is ("#int -100000"),
//    as const-wide/16 shows its 16-bit one; dexdump reads the bits as a float.
//  - A switch or fill-array-data whose payload stands before it shows its
//    offset with a minus sign; dexdump writes "+" and the two's complement.
//  - An opcode that no DEX file may use shows as "unused-XX" and takes one code
//    unit; dexdump gives some of them the names and sizes of the runtime's own
//    optimised instructions (return-void-no-barrier, iget-quick ...).
//  - An index past its table shows as dexdump shows it ("<field?> //
//    field@ffff"), then marked as damage in the listing's words ("// bad
//    data: field index 0xffff"), so that a search for bad data finds it.
#pragma once

#include "bytecode/Instruction.h"
#include "bytecode/Payloads.h"
#include "disasm/ReferenceText.h"

#include <string>

namespace corvane {

class InstructionText {
public:
    explicit InstructionText(const ReferenceText& references) : references(references) {}

    // The instruction's text, without the line end. A nop stands for a
    // spacer: "nop // spacer".
    void Append(const Instruction& insn, std::string& out) const;
    // "packed-switch-data (N units)" and its kin: a payload as one line.
    static void AppendPayload(PayloadKind kind, uint32_t units, std::string& out);
    // "packed-switch-data", "sparse-switch-data", "array-data".
    static void AppendPayloadName(PayloadKind kind, std::string& out);
    // The mnemonic alone, as dexdump spells it.
    static void AppendMnemonic(Op op, std::string& out);

private:
    void appendOperands(const Instruction& insn, std::string& out) const;
    static void appendRegisters(const Instruction& insn, int count, std::string& out);
    static void appendLiteral(const Instruction& insn, std::string& out);
    void appendCall(const Instruction& insn, std::string& out) const;
    static void appendArguments(const Instruction& insn, std::string& out);
    void appendIndex(const Instruction& insn, std::string& out) const;
    void appendMethodAndProto(const Instruction& insn, std::string& out) const;

    const ReferenceText& references;
};

} // namespace corvane
