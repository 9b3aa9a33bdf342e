// Literals, strings, classes, method handles and method types.
#include "translator/StatementWriter.h"

namespace corvane {

namespace {

// Writes one assignment to w.out for an instruction that loads a constant, in a form RenderConst
// picks by opcode. Strings and literals with a resource name are pieced together by hand; the
// other forms hand Assign one callback for the register and one for the value. Opcodes without a
// case of their own end in default, where NamedValueLoaded decides between a named and a bare
// literal.
void renderConstString(StatementWriter& w)
{
    std::string& out = w.out;
    w.Mnemonic();
    w.Indent();
    w.Register(w.insn.a);
    out += " = \"";
    w.String(w.insn.index);
    out += "\";\r\n";
}

void renderMethodType(StatementWriter& w)
{
    std::string& out = w.out;
    const uint32_t index = w.insn.index;
    w.Assign([&] { w.Register(w.insn.a); }, [&] {
        out += "method_type(\"";
        // On failure the damage note lands between the quotes and the statement is still closed.
        if (!w.names.AppendProtoText(index, out))
            w.Damaged("proto index", index);
        out += "\")";
    });
}

// A value that names one of the app's resources: the resource's name after
// the statement, so that the statement reads as before.
void renderNamedLiteral(StatementWriter& w, const std::string& name)
{
    std::string& out = w.out;
    w.Mnemonic();
    w.Indent();
    w.Register(w.insn.a);
    out += " = ";
    w.LiteralHex(w.insn.literal, HexCase::Upper);
    out += ";    // ";
    // The name stands in a // comment, so it is escaped: a raw line break would put the rest of it
    // outside the comment.
    AppendEscaped(out, name);
    out += kLineEnd;
}

} // namespace

const std::string* NamedValueLoaded(const Names& names, const Instruction& insn)
{
    if (insn.op != Op::CONST && insn.op != Op::CONST_HIGH16)
        return nullptr;
    // The cast keeps the low 32 bits, so a literal of -1 is looked up as 0xFFFFFFFF.
    return names.LiteralName(uint32_t(insn.literal));
}

void RenderConst(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    switch (insn.op) {
    case Op::CONST_WIDE:
        w.Assign([&] { w.Register(insn.a); }, [&] {
            const uint64_t value = uint64_t(insn.literal);
            out += "0x";
            AppendHexDigits(out, value >> 32, HexCase::Upper);
            // The low half needs its width of 8: without it 0x100000002 would read 0x12.
            AppendHexDigits(out, value & 0xFFFFFFFFu, HexCase::Upper, 8);
        });
        return;
    case Op::CONST_WIDE_HIGH16:
        w.Assign([&] { w.Register(insn.a); }, [&] {
            out += "0x";
            // Unsigned, so that a literal with its top bit set shows as plain bits.
            AppendHexDigits(out, uint64_t(insn.literal), HexCase::Upper);
        });
        return;
    case Op::CONST_STRING:
    case Op::CONST_STRING_JUMBO:
        renderConstString(w);
        return;
    case Op::CONST_CLASS:
        w.Assign([&] { w.Register(insn.a); }, [&] {
            out += "class(\"";
            w.TypeName(insn.index);
            out += "\")";
        });
        return;
    case Op::CONST_METHOD_HANDLE:
        w.Assign([&] { w.Register(insn.a); }, [&] {
            out += "method_handle(";
            AppendDecimal(out, insn.index);
            out += ')';
        });
        return;
    case Op::CONST_METHOD_TYPE:
        renderMethodType(w);
        return;
    default:  // const/4, const/16, const, const/high16, const-wide/16, const-wide/32
        if (const std::string* name = NamedValueLoaded(w.names, insn)) {
            renderNamedLiteral(w, *name);
            return;
        }
        w.Assign([&] { w.Register(insn.a); }, [&] { w.LiteralHex(insn.literal, HexCase::Upper); });
        return;
    }
}

} // namespace corvane
