// Monitors, type tests, new objects and arrays, array fills and throw.
#include "bytecode/Payloads.h"
#include "translator/StatementWriter.h"

namespace corvane {

namespace {

// "new <type>[<count>] = {<registers>}", assigned to the register of the
// move-result after it when there is one.
void renderFilledNewArray(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    // Negative when no move-result takes the array; the expression then stands alone, without an
    // assignment.
    const int32_t result = w.ResultRegister();
    w.Line([&] {
        if (result >= 0) {
            w.Register(uint32_t(result));
            out += " = ";
        }
        out += "new ";
        w.TypeName(insn.index);
        out += '[';
        AppendDecimal(out, insn.argumentCount);
        if (insn.op == Op::FILLED_NEW_ARRAY) {
            out += "] = {";
            // The brackets show the count as decoded, while at most five registers are listed, the
            // most that this form can encode.
            for (uint32_t i = 0; i < insn.argumentCount && i < 5; ++i) {
                if (i > 0)
                    out += ", ";
                w.Register(insn.arguments[i]);
            }
            out += '}';
        } else {
            // The range is written with plain numbers, not with the registers' current names:
            // first register 4 and count 3 give "{v4..v6}".
            out += "] = {v";
            AppendDecimal(out, insn.firstRegister);
            out += "..v";
            AppendDecimal(out, int64_t(insn.firstRegister) + int64_t(insn.argumentCount) - 1);
            out += '}';
        }
    });
}

// "v<n>[<count>] = {<elements>}" from the payload; a missing payload or one of
// a width other than 1, 2, 4 or 8 is damage.
void renderFillArrayData(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    const int64_t p = FindPayload(w.m.units, insn.address, insn.branch, PayloadKind::FillArrayData);
    w.Mnemonic();
    w.Indent();
    // Without a payload this object is built at address 0 only to have one; width is then 0 and
    // the test on p returns before its data is used.
    const FillArrayDataPayload data(w.m.units, p >= 0 ? uint32_t(p) : 0);
    const uint32_t width = p >= 0 ? data.width() : 0;
    out += "v";
    AppendDecimal(out, insn.a);
    // The row is finished before BadLine is called, so the damage gets a row of its own below it.
    if (p < 0 || (width != 1 && width != 2 && width != 4 && width != 8)) {
        out += "[] = {};\r\n";
        w.m.BadLine("fill-array-data payload", w.m.code.fileOffset(insn.address));
        return;
    }
    const uint32_t count = data.count();
    out += '[';
    AppendDecimal(out, count);
    out += "] = {";
    for (uint32_t i = 0; i < count; ++i) {
        out += "0x";
        AppendHexDigits(out, data.element(i), HexCase::Lower);
        // The comma goes between elements only; a count of 0 for register 3 gives "v3[0] = {};".
        if (i + 1 < count)
            out += ", ";
    }
    out += "};\r\n";
}

} // namespace

void RenderObject(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    switch (insn.op) {
    case Op::MONITOR_ENTER:
    case Op::MONITOR_EXIT:
        w.Line([&] {
            out += insn.op == Op::MONITOR_ENTER ? "monitor_enter(" : "monitor_exit(";
            w.Register(insn.a);
            out += ')';
        });
        return;
    case Op::CHECK_CAST:
        // Written without Line, so the semicolon and the line end are appended by hand. No
        // register is assigned, since the cast either passes or throws.
        w.Mnemonic();
        w.Indent();
        out += "if (!check_cast(";
        w.Register(insn.a);
        out += ", ";
        w.TypeName(insn.index);
        out += ")) throws ClassCastException;\r\n";
        return;
    case Op::INSTANCE_OF:
        // Register b is tested and a receives the answer: a = 0 and b = 1 with plain names give
        // "instance_of(v1, <type>) ? v0=1 : v0=0".
        w.Line([&] {
            out += "instance_of(";
            w.Register(insn.b);
            out += ", ";
            w.TypeName(insn.index);
            out += ") ? ";
            w.Register(insn.a);
            out += "=1 : ";
            w.Register(insn.a);
            out += "=0";
        });
        return;
    case Op::ARRAY_LENGTH:
        w.Assign([&] { w.Register(insn.a); }, [&] {
            out += "array_length(";
            w.Register(insn.b);
            out += ')';
        });
        return;
    case Op::NEW_INSTANCE:
        w.Assign([&] { w.Register(insn.a); }, [&] {
            out += "new ";
            w.TypeName(insn.index);
        });
        return;
    case Op::NEW_ARRAY:
        // The target is written under its plain name because its old name ends here. The name is
        // forgotten only after the row is written: when a and b are the same register, the size
        // between the brackets still shows the old name.
        w.Assign([&] { out += PlainRegisterName(insn.a); }, [&] {
            out += "new ";
            w.TypeName(insn.index);
            out += '[';
            w.Register(insn.b);
            out += ']';
        });
        w.ForgetName(insn.a);
        return;
    case Op::FILLED_NEW_ARRAY:
    case Op::FILLED_NEW_ARRAY_RANGE:
        renderFilledNewArray(w);
        return;
    case Op::FILL_ARRAY_DATA:
        renderFillArrayData(w);
        return;
    // Any opcode of this group without a case above ends up here and is written as a throw of
    // register a.
    default:  // throw
        w.Line([&] {
            out += "throw ";
            w.Register(insn.a);
        });
        return;
    }
}

} // namespace corvane
