// Array elements (aget, aput) and fields (iget, iput, sget, sput).
#include "translator/StatementWriter.h"

namespace corvane {

namespace {

// Writes array element and field accesses as assignments, the field ones below an extra comment
// that names class and type. The opcode tests compare ranges, so they hold only while the
// enumerators of each family stay together in Op. Array accesses go through Assign; field accesses
// check their index, write the comment and then build the statement piece by piece.
bool isInstanceGet(Op op) { return op >= Op::IGET && op <= Op::IGET_SHORT; }
bool isInstancePut(Op op) { return op >= Op::IPUT && op <= Op::IPUT_SHORT; }
bool isStaticPut(Op op) { return op >= Op::SPUT && op <= Op::SPUT_SHORT; }

// The extra comment of a field access: the mnemonic, then the field's class
// and type, in the order each kind of access has always shown them.
void writeFieldComment(StatementWriter& w, const FieldEntry& f)
{
    std::string& out = w.out;
    out += kExtraCommentOpen;
    const size_t commentStart = out.size();
    out += w.insn.info->mnemonic;
    out += ": ";
    if (isInstancePut(w.insn.op)) {
        w.TypeName(f.class_idx);
        out += "  ";
        w.TypeName(f.type_idx);
    } else {
        w.TypeName(f.type_idx);
        out += isStaticPut(w.insn.op) ? " " : "  ";
        w.TypeName(f.class_idx);
    }
    CloseExtraComment(out, commentStart);
}

} // namespace

void RenderArrayAccess(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    const auto element = [&] {
        w.Register(insn.b);
        out += '[';
        w.Register(insn.c);
        out += ']';
    };
    const auto value = [&] {
        // Only the value can be a pair: the array and the index take one register each, whatever
        // the element's width.
        if (insn.op == Op::AGET_WIDE || insn.op == Op::APUT_WIDE)
            w.RegisterPair(insn.a);
        else
            w.Register(insn.a);
    };
    // A get and a put differ only in which callback is the destination. Whatever is not an aget is
    // written as a put, so only array opcodes may come here.
    if (insn.op >= Op::AGET && insn.op <= Op::AGET_SHORT)
        w.Assign(value, element);
    else
        w.Assign(element, value);
}

void RenderFieldAccess(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    // Without a valid index there is no FieldEntry to read, so the damage note replaces both
    // comment and statement.
    if (insn.index >= w.model.fields.size()) {
        w.Indent();
        w.Damaged("field index", insn.index);
        out += "\r\n";
        return;
    }
    const FieldEntry& f = w.model.fields[insn.index];
    writeFieldComment(w, f);
    w.Indent();
    if (isInstanceGet(insn.op)) {  // the register takes its plain name: it holds a new value
        out += PlainRegisterName(insn.a);
        out += " = ";
        w.Register(insn.b);
        out += "->";
        w.FieldName(insn.index);
        // Must come after the object register is written: when a and b are the same register, the
        // object still shows under its old name, and only later statements see the plain one.
        w.ForgetName(insn.a);
    } else if (isInstancePut(insn.op)) {
        w.Register(insn.b);
        out += "->";
        w.FieldName(insn.index);
        out += " = ";
        w.Register(insn.a);
    } else if (!isStaticPut(insn.op)) {
        // What is neither iget, iput nor sput is taken for an sget.
        if (insn.op == Op::SGET_WIDE)
            w.RegisterPair(insn.a);
        else
            w.Register(insn.a);
        out += " = ";
        if (insn.op == Op::SGET || insn.op == Op::SGET_OBJECT) {
            w.TypeName(f.class_idx);
            out += "->";
        }
        w.FieldName(insn.index);
    } else {
        w.FieldName(insn.index);
        out += " = ";
        if (insn.op == Op::SPUT_WIDE)
            w.RegisterPair(insn.a);
        else
            w.Register(insn.a);
    }
    w.EndStatement();
}

} // namespace corvane
