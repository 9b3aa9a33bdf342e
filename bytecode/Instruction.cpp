/*
 * Turns the code units at one address into an Instruction, driven by the opcode table. The low
 * byte of the first unit picks the table row; the row's size limits how many units are read, and
 * its format picks the switch case that fills the operand fields. Operands a format lacks keep
 * their defaults, so a zero in a field can mean absent as well as v0 or index 0.
 */
#include "bytecode/Instruction.h"

namespace corvane {

namespace {

// The five argument registers of 35c and 45cc: four nibbles of the third code
// unit, then the nibble A of the first.
void decodeArgumentList(Instruction& insn, uint16_t u0, uint16_t u2)
{
    // A first unit of 0x206E with a third unit of 0x0043 gives a count of 2 and registers 3, 4, 0,
    // 0, 0, of which the first two are arguments.
    insn.argumentCount = u0 >> 12;
    insn.arguments = {uint32_t(u2 & 0xF), uint32_t((u2 >> 4) & 0xF), uint32_t((u2 >> 8) & 0xF), uint32_t(u2 >> 12),
                      uint32_t((u0 >> 8) & 0xF)};
}

} // namespace

Instruction DecodeInstruction(const CodeUnits& code, uint32_t address)
{
    Instruction insn;
    const uint16_t u0 = code.unit(address);
    insn.op = Op(uint8_t(u0));
    insn.info = &kOpcodeTable[uint8_t(u0)];
    insn.address = address;
    insn.size = uint32_t(insn.info->size);
    // Units past the instruction's size are not read and stand as 0, so a one-unit instruction at
    // the very end of the code touches nothing beyond it.
    const uint16_t u1 = insn.size > 1 ? code.unit(address + 1) : 0;
    const uint16_t u2 = insn.size > 2 ? code.unit(address + 2) : 0;
    const uint32_t nibbleA = (u0 >> 8) & 0xF, nibbleB = u0 >> 12, byteAA = u0 >> 8;

    switch (insn.info->format) {
    case Format::k10x: break;
    case Format::k12x: insn.a = nibbleA; insn.b = nibbleB; break;
    // B is a signed nibble: moving it to the top of 32 bits and back copies its sign, so 0xF312
    // gives register 3 and literal -1.
    case Format::k11n: insn.a = nibbleA; insn.literal = int32_t(u0) << 16 >> 28; break;
    case Format::k11x: insn.a = byteAA; break;
    case Format::k10t: insn.branch = int8_t(byteAA); break;
    case Format::k20t: insn.branch = int16_t(u1); break;
    case Format::k22x: insn.a = byteAA; insn.b = u1; break;
    case Format::k21t: insn.a = byteAA; insn.branch = int16_t(u1); break;
    case Format::k21s: insn.a = byteAA; insn.literal = int16_t(u1); break;
    case Format::k21h:
        insn.a = byteAA;
        // The format is shared by a 32-bit and a 64-bit constant, so the opcode decides the shift:
        // 0x3F80 becomes 0x3F800000 for const/high16.
        insn.literal = insn.op == Op::CONST_WIDE_HIGH16 ? int64_t(uint64_t(u1) << 48) : int32_t(uint32_t(u1) << 16);
        break;
    case Format::k21c: insn.a = byteAA; insn.index = u1; break;
    case Format::k23x: insn.a = byteAA; insn.b = u1 & 0xFF; insn.c = u1 >> 8; break;
    case Format::k22b: insn.a = byteAA; insn.b = u1 & 0xFF; insn.literal = int8_t(u1 >> 8); break;
    case Format::k22t: insn.a = nibbleA; insn.b = nibbleB; insn.branch = int16_t(u1); break;
    case Format::k22s: insn.a = nibbleA; insn.b = nibbleB; insn.literal = int16_t(u1); break;
    case Format::k22c: insn.a = nibbleA; insn.b = nibbleB; insn.index = u1; break;
    case Format::k30t: insn.branch = int32_t(code.unit32(address + 1)); break;
    case Format::k32x: insn.a = u1; insn.b = u2; break;
    case Format::k31i: insn.a = byteAA; insn.literal = int32_t(code.unit32(address + 1)); break;
    case Format::k31t: insn.a = byteAA; insn.branch = int32_t(code.unit32(address + 1)); break;
    case Format::k31c: insn.a = byteAA; insn.index = code.unit32(address + 1); break;
    case Format::k35c: decodeArgumentList(insn, u0, u2); insn.index = u1; break;
    case Format::k3rc: insn.argumentCount = byteAA; insn.firstRegister = u2; insn.index = u1; break;
    case Format::k45cc:
        decodeArgumentList(insn, u0, u2);
        insn.index = u1;
        insn.protoIndex = code.unit(address + 3);
        break;
    case Format::k4rcc:
        insn.argumentCount = byteAA;
        insn.firstRegister = u2;
        insn.index = u1;
        insn.protoIndex = code.unit(address + 3);
        break;
    case Format::k51l:
        insn.a = byteAA;
        insn.literal = int64_t(uint64_t(code.unit32(address + 1)) | (uint64_t(code.unit32(address + 3)) << 32));
        break;
    }
    return insn;
}

} // namespace corvane
