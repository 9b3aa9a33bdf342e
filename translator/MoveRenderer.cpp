// nop, moves, move-result, move-exception and returns.
#include "translator/StatementWriter.h"

namespace corvane {

// Picks the form by opcode. The wide moves name register pairs on both sides, and the returns
// differ in spacing: only the plain return has a space before its parenthesis.
void RenderMove(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    switch (insn.op) {
    case Op::NOP:
        w.Line([&] { out += "nop"; });
        return;
    case Op::MOVE_WIDE:
    case Op::MOVE_WIDE_FROM16:
    case Op::MOVE_WIDE_16:
        w.Assign([&] { w.RegisterPair(insn.a); }, [&] { w.RegisterPair(insn.b); });
        return;
    case Op::MOVE_RESULT:
    case Op::MOVE_RESULT_WIDE:
    case Op::MOVE_RESULT_OBJECT:
        return;  // the call or filled-new-array before it has used the register
    case Op::MOVE_EXCEPTION: {
        w.Indent();
        w.Register(insn.a);
        out += " = exception(";
        // Looked up by the instruction's own address. A negative entry means that no type is known
        // there, and the row reads "exception()" with nothing between the parentheses.
        const int64_t caught = w.marks.handlerType[insn.address];
        if (caught >= 0)
            w.TypeName(uint32_t(caught));
        out += ");\r\n";
        return;
    }
    case Op::RETURN_VOID:
        w.Line([&] { out += "return"; });
        return;
    case Op::RETURN:
        w.Line([&] {
            out += "return (";
            w.Register(insn.a);
            out += ')';
        });
        return;
    case Op::RETURN_WIDE:
        w.Line([&] {
            out += "return(";
            w.WideRegister(insn.a);
            out += ')';
        });
        return;
    case Op::RETURN_OBJECT:
        w.Line([&] {
            out += "return(";
            w.Register(insn.a);
            out += ')';
        });
        return;
    // Any opcode of this group without a case above is written as a plain assignment from b to a,
    // so a new one that means something else needs its own case.
    default:  // move, move-object and their /from16 and /16 forms
        w.Assign([&] { w.Register(insn.a); }, [&] { w.Register(insn.b); });
        return;
    }
}

} // namespace corvane
