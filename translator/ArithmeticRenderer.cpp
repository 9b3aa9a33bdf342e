// Unary operations, conversions and binary operations on registers or literals.
#include "translator/StatementWriter.h"

namespace corvane {

namespace {

// The operator of a binary operation, whatever its operand types and form.
const char* binaryOperator(Op op)
{
    // Two families have no case here and would come out as ">>>" through the default: rsub, which
    // renderLiteralOperation writes itself, and the float and double /2addr forms, which
    // floatingTwoAddressForm covers. The operator comes back without blanks, so callers add one on
    // each side.
    switch (op) {
    case Op::ADD_INT: case Op::ADD_LONG: case Op::ADD_FLOAT: case Op::ADD_DOUBLE:
    case Op::ADD_INT_2ADDR: case Op::ADD_LONG_2ADDR: case Op::ADD_INT_LIT16: case Op::ADD_INT_LIT8:
        return "+";
    case Op::SUB_INT: case Op::SUB_LONG: case Op::SUB_FLOAT: case Op::SUB_DOUBLE:
    case Op::SUB_INT_2ADDR: case Op::SUB_LONG_2ADDR:
        return "-";
    case Op::MUL_INT: case Op::MUL_LONG: case Op::MUL_FLOAT: case Op::MUL_DOUBLE:
    case Op::MUL_INT_2ADDR: case Op::MUL_LONG_2ADDR: case Op::MUL_INT_LIT16: case Op::MUL_INT_LIT8:
        return "*";
    case Op::DIV_INT: case Op::DIV_LONG: case Op::DIV_FLOAT: case Op::DIV_DOUBLE:
    case Op::DIV_INT_2ADDR: case Op::DIV_LONG_2ADDR: case Op::DIV_INT_LIT16: case Op::DIV_INT_LIT8:
        return "/";
    case Op::REM_INT: case Op::REM_LONG: case Op::REM_FLOAT: case Op::REM_DOUBLE:
    case Op::REM_INT_2ADDR: case Op::REM_LONG_2ADDR: case Op::REM_INT_LIT16: case Op::REM_INT_LIT8:
        return "%";
    case Op::AND_INT: case Op::AND_LONG: case Op::AND_INT_2ADDR: case Op::AND_LONG_2ADDR:
    case Op::AND_INT_LIT16: case Op::AND_INT_LIT8:
        return "&";
    case Op::OR_INT: case Op::OR_LONG: case Op::OR_INT_2ADDR: case Op::OR_LONG_2ADDR:
    case Op::OR_INT_LIT16: case Op::OR_INT_LIT8:
        return "|";
    case Op::XOR_INT: case Op::XOR_LONG: case Op::XOR_INT_2ADDR: case Op::XOR_LONG_2ADDR:
    case Op::XOR_INT_LIT16: case Op::XOR_INT_LIT8:
        return "^";
    case Op::SHL_INT: case Op::SHL_LONG: case Op::SHL_INT_2ADDR: case Op::SHL_LONG_2ADDR: case Op::SHL_INT_LIT8:
        return "<<";
    // shr copies the sign bit in while ushr shifts in zeros: an int -8 shifted right by 1 is -4
    // with ">>" but 2147483644 with ">>>".
    case Op::SHR_INT: case Op::SHR_LONG: case Op::SHR_INT_2ADDR: case Op::SHR_LONG_2ADDR: case Op::SHR_INT_LIT8:
        return ">>";
    default:  // the ushr forms
        return ">>>";
    }
}

// The float and double /2addr forms have texts of their own, blanks included.
const char* floatingTwoAddressForm(Op op)
{
    // renderFloatingTwoAddress appends this text as it stands, so the blanks here decide the
    // spacing: add-float/2addr reads "v1 +  v2" with two blanks after the sign, add-double/2addr
    // "v1 + v2" with one.
    switch (op) {
    case Op::ADD_FLOAT_2ADDR: return " +  ";
    case Op::SUB_FLOAT_2ADDR: return " -  ";
    case Op::MUL_FLOAT_2ADDR: return " *  ";
    case Op::ADD_DOUBLE_2ADDR: return " + ";
    case Op::SUB_DOUBLE_2ADDR: return " - ";
    case Op::MUL_DOUBLE_2ADDR: return " * ";
    case Op::DIV_FLOAT_2ADDR: case Op::DIV_DOUBLE_2ADDR: return " / ";
    default: return " % ";  // rem-float/2addr, rem-double/2addr
    }
}

// Relies on the enum keeping these ten opcodes side by side, the five float forms before the five
// double ones. renderFloatingTwoAddress splits them at REM_FLOAT_2ADDR on the same basis.
bool isFloatingTwoAddress(Op op) { return op >= Op::ADD_FLOAT_2ADDR && op <= Op::REM_DOUBLE_2ADDR; }

// How a unary operation or conversion reads: whether its destination and its
// source are wide, and the text between " = " and the source.
struct UnaryForm {
    // When set, renderUnary may write the destination as a register pair; when clear, it always
    // writes the single register.
    bool wideDestination;
    bool wideSource;
    // Carries its own trailing blank where there is one, since nothing is put between it and the
    // source: int-to-float reads "(float) v1", int-to-byte "(byte)v1".
    const char* text;
};

// An op without a case reads as "(short)", so only unary operations and conversions may be passed
// in.
UnaryForm unaryForm(Op op)
{
    switch (op) {
    case Op::NEG_INT: case Op::NEG_FLOAT: return {false, false, "-"};
    case Op::NOT_INT: return {false, false, "~"};
    case Op::NEG_LONG: case Op::NEG_DOUBLE: return {true, true, "-"};
    case Op::NOT_LONG: return {true, true, "~"};
    case Op::INT_TO_LONG: return {true, false, "(int64) "};
    case Op::INT_TO_FLOAT: return {false, false, "(float) "};
    case Op::INT_TO_DOUBLE: return {true, false, "(double)"};
    case Op::LONG_TO_INT: return {false, true, "(int32)"};
    case Op::LONG_TO_FLOAT: return {false, true, "(float)"};
    case Op::LONG_TO_DOUBLE: return {true, true, "(double)"};
    case Op::FLOAT_TO_INT: return {false, false, "(int32) "};
    case Op::FLOAT_TO_LONG: return {true, false, "(int64)"};
    case Op::FLOAT_TO_DOUBLE: return {true, false, "(double)"};
    case Op::DOUBLE_TO_INT: return {false, true, "(int32)"};
    case Op::DOUBLE_TO_LONG: return {false, true, "(int64)"};
    case Op::DOUBLE_TO_FLOAT: return {false, true, "(float)"};
    case Op::INT_TO_BYTE: return {false, false, "(byte)"};
    case Op::INT_TO_CHAR: return {false, false, "(char)"};
    default: return {false, false, "(short)"};  // int-to-short
    }
}

// A wide operand shows as its pair while its register has its plain name.
void renderUnary(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    const UnaryForm form = unaryForm(insn.op);
    // Names are looked up for each register separately, so one side of a statement can show as a
    // pair while the other shows a single name.
    const auto operand = [&](uint32_t r, bool wide) {
        if (wide && w.HasPlainName(r))
            w.RegisterPair(r);
        else
            w.Register(r);
    };
    w.Line([&] {
        operand(insn.a, form.wideDestination);
        w.out += " = ";
        w.out += form.text;
        operand(insn.b, form.wideSource);
    });
}

// "(float) vA = vA + vB;" and the like.
void renderFloatingTwoAddress(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    // Written piece by piece because the cast stands before the destination, not before the
    // source. The first register is both target and left operand: mul-double/2addr on v2 and v4
    // gives "(double) v2 = v2 * v4".
    w.Mnemonic();
    w.Indent();
    w.out += insn.op <= Op::REM_FLOAT_2ADDR ? "(float) " : "(double) ";
    w.Register(insn.a);
    w.out += " = ";
    w.Register(insn.a);
    w.out += floatingTwoAddressForm(insn.op);
    w.Register(insn.b);
    w.EndStatement();
}

// "vA = vB <op> <literal>", or "<literal> - vB" for rsub. Literals of /lit8
// forms show in capitals, those of /lit16 forms in small letters.
void renderLiteralOperation(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    // The format tells the two widths apart, 22b being /lit8 and 22s /lit16. A literal of 31
    // therefore has the digits 1F in the first and 1f in the second.
    const HexCase letters = insn.info->format == Format::k22b ? HexCase::Upper : HexCase::Lower;
    const bool reverse = insn.op == Op::RSUB_INT_LIT16 || insn.op == Op::RSUB_INT_LIT8;
    w.Assign([&] { w.Register(insn.a); }, [&] {
        // rsub subtracts the register from the literal, so the operands swap places: with v1 = 3
        // and literal 10 the result is 7, not -7. Returning here also keeps rsub away from
        // binaryOperator, which has no case for it.
        if (reverse) {
            w.LiteralHex(insn.literal, letters);
            w.out += " - ";
            w.Register(insn.b);
            return;
        }
        w.Register(insn.b);
        w.out += ' ';
        w.out += binaryOperator(insn.op);
        w.out += ' ';
        w.LiteralHex(insn.literal, letters);
    });
}

} // namespace

// Picks the layout by instruction format first, because the format fixes which of a, b, c and
// literal hold operands. The opcode is consulted only where one format serves several layouts.
void RenderArithmetic(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    switch (insn.info->format) {
    case Format::k12x:
        // Format 12x covers three families. The integer /2addr forms are a contiguous opcode range
        // and repeat register a as the left operand: sub-int/2addr on v0 and v1 gives "v0 = v0 -
        // v1". What lies in neither /2addr range is taken as unary.
        if (insn.op >= Op::ADD_INT_2ADDR && insn.op <= Op::USHR_LONG_2ADDR) {
            w.Assign([&] { w.Register(insn.a); }, [&] {
                w.Register(insn.a);
                w.out += ' ';
                w.out += binaryOperator(insn.op);
                w.out += ' ';
                w.Register(insn.b);
            });
        } else if (isFloatingTwoAddress(insn.op)) {
            renderFloatingTwoAddress(w);
        } else {
            renderUnary(w);
        }
        return;
    case Format::k23x:
        // The order of b and c matters for subtraction, division, remainder and shifts: sub-int on
        // v0, v1 and v2 gives "v0 = v1 - v2".
        w.Assign([&] { w.Register(insn.a); }, [&] {
            w.Register(insn.b);
            w.out += ' ';
            w.out += binaryOperator(insn.op);
            w.out += ' ';
            w.Register(insn.c);
        });
        return;
    default:  // k22s and k22b: an operation with a literal
        renderLiteralOperation(w);
        return;
    }
}

} // namespace corvane
