// goto, switches, comparisons and if.
#include "bytecode/Payloads.h"
#include "translator/StatementWriter.h"

namespace corvane {

bool IsIf(Op op)
{
    // Holds as long as the twelve if opcodes are contiguous in the enum, from if-eq to if-lez.
    return uint8_t(op) >= uint8_t(Op::IF_EQ) && uint8_t(op) <= uint8_t(Op::IF_LEZ);
}

const char* IfComparison(Op op)
{
    // Register and zero forms share an operator; IfComparesWithZero tells what stands on its
    // right. An op that is no if also falls to the default, so test with IsIf where that can
    // happen.
    switch (op) {
    case Op::IF_EQ: case Op::IF_EQZ: return "==";
    case Op::IF_NE: case Op::IF_NEZ: return "!=";
    case Op::IF_LT: case Op::IF_LTZ: return "<";
    case Op::IF_GE: case Op::IF_GEZ: return ">=";
    case Op::IF_GT: case Op::IF_GTZ: return ">";
    default: return "=<";  // if-le, if-lez
    }
}

Op NegatedIf(Op op)
{
    // Negation keeps the operand form, register or zero, and applying it twice gives the op back.
    // The opposite of "<" is ">=", not ">": with both registers at 5, if-lt fails and if-ge holds.
    // Other ops come back unchanged.
    switch (op) {
    case Op::IF_EQ: return Op::IF_NE;
    case Op::IF_NE: return Op::IF_EQ;
    case Op::IF_LT: return Op::IF_GE;
    case Op::IF_GE: return Op::IF_LT;
    case Op::IF_GT: return Op::IF_LE;
    case Op::IF_LE: return Op::IF_GT;
    case Op::IF_EQZ: return Op::IF_NEZ;
    case Op::IF_NEZ: return Op::IF_EQZ;
    case Op::IF_LTZ: return Op::IF_GEZ;
    case Op::IF_GEZ: return Op::IF_LTZ;
    case Op::IF_GTZ: return Op::IF_LEZ;
    case Op::IF_LEZ: return Op::IF_GTZ;
    default: return op;
    }
}

bool IfComparesWithZero(Op op)
{
    // False means two registers only for an op that is an if; other ops give false too.
    switch (op) {
    case Op::IF_EQZ: case Op::IF_NEZ: case Op::IF_LTZ: case Op::IF_GEZ: case Op::IF_GTZ: case Op::IF_LEZ:
        return true;
    default:
        return false;
    }
}

namespace {

// "if (<test>)" and, a level deeper, "goto <label>;".
void renderIf(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    w.Mnemonic();
    w.Indent();
    out += "if (";
    w.Register(insn.a);
    out += ' ';
    out += IfComparison(insn.op);
    if (IfComparesWithZero(insn.op)) {
        out += " 0";
    } else {
        out += ' ';
        w.Register(insn.b);
    }
    out += ")\r\n";
    w.Indent(1);
    out += "goto ";
    // The branch offset counts from this instruction, so address 10 with offset -4 leads to 6.
    // Adding in 64 bits keeps a target before the start negative instead of wrapping.
    // CodeMarks::MarkBranchTargets forms the same sum when it places the label.
    w.Label(int64_t(insn.address) + insn.branch);
    out += ";\r\n";
}

// "switch (<register>) {", one "case <key>: goto <label>;" per entry of the
// payload, "}". Packed keys show with "0x", sparse ones without.
void renderSwitch(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    const PayloadKind kind = insn.op == Op::PACKED_SWITCH ? PayloadKind::PackedSwitch : PayloadKind::SparseSwitch;
    w.Mnemonic();
    const int64_t p = FindPayload(w.m.units, insn.address, insn.branch, kind);
    w.Indent();
    out += "switch (";
    w.Register(insn.a);
    out += ") {\r\n";
    // Without a payload the problem is reported and the switch stays empty, but its closing brace
    // is still written. The check must come before the cast to uint32_t, which would turn a
    // negative result into a huge position.
    if (p < 0) {
        w.m.BadLine(kind == PayloadKind::PackedSwitch ? "packed-switch payload" : "sparse-switch payload",
                    w.m.code.fileOffset(insn.address));
    } else {
        const SwitchPayload cases(w.m.units, uint32_t(p), kind);
        for (uint32_t i = 0; i < cases.size(); ++i) {
            w.Indent(1);
            out += cases.packed ? "case 0x" : "case ";
            AppendSignedHex(out, cases.key(i));
            out += ": goto ";
            // Case targets are relative to the switch instruction, not to its payload: a switch at
            // 16 with a target of 6 goes to 22.
            w.Label(int64_t(insn.address) + cases.target(i));
            out += ";\r\n";
        }
    }
    w.Indent();
    out += "}\r\n";
}

} // namespace

void RenderBranch(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    switch (insn.op) {
    case Op::GOTO:
    case Op::GOTO_16:
    case Op::GOTO_32:
        w.Line([&] {
            out += "goto ";
            w.Label(int64_t(insn.address) + insn.branch);
        });
        return;
    case Op::PACKED_SWITCH:
    case Op::SPARSE_SWITCH:
        renderSwitch(w);
        return;
    case Op::CMPL_FLOAT:
    case Op::CMPG_FLOAT:
    case Op::CMPL_DOUBLE:
    case Op::CMPG_DOUBLE:
    case Op::CMP_LONG:
        // The operands are b and c, while a receives the result, so the register named last in the
        // text is the one written.
        w.Line([&] {
            out += "compare(";
            w.Register(insn.b);
            out += ", ";
            w.Register(insn.c);
            out += ") and set(";
            w.Register(insn.a);
            out += ')';
        });
        return;
    // Ops not listed above are rendered as an if, so a new kind of branch needs its own case.
    default:
        renderIf(w);
        return;
    }
}

} // namespace corvane
