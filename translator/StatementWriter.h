// The pieces every statement is made of: the mnemonic's extra comment, the
// indentation, register names, type and string texts, labels and literals.
// A renderer writes one instruction's statement through one of these.
#pragma once

#include "base/ListingFormat.h"
#include "base/TextFormat.h"
#include "bytecode/Instruction.h"
#include "dex/DexModel.h"
#include "dex/Names.h"
#include "translator/CodeMarks.h"
#include "translator/MethodState.h"

#include <cstdint>
#include <string>

namespace corvane {

class StatementWriter {
public:
    StatementWriter(MethodState& m, const Names& names, const CodeMarks& marks, const Instruction& insn)
        : m(m), names(names), model(names.model()), marks(marks), insn(insn), out(m.out) {}

    MethodState& m;
    const Names& names;
    const DexModel& model;
    const CodeMarks& marks;
    const Instruction& insn;
    std::string& out;

    // The extra comment that holds the instruction's mnemonic.
    void Mnemonic()
    {
        out += kExtraCommentOpen;
        out += insn.info->mnemonic;
        out += kExtraCommentClose;
    }
    void Indent(int extra = 0) { AppendIndent(out, m.level + extra); }
    void EndStatement() { out += ";\r\n"; }

    // The mnemonic, the indentation, the body and the statement's end.
    template <typename Body> void Line(Body&& body)
    {
        Mnemonic();
        Indent();
        body();
        EndStatement();
    }
    template <typename Left, typename Right> void Assign(Left&& left, Right&& right)
    {
        Line([&] {
            left();
            out += " = ";
            right();
        });
    }

    // The register's current name; registers past 255 have no table entry.
    void Register(uint32_t r)
    {
        if (r < 256)
            out += m.regs[r].name;
        else
            out += "v" + std::to_string(r);
    }
    // A wide value's two registers, "(first,second)".
    void RegisterPair(uint32_t r)
    {
        out += '(';
        Register(r);
        out += ',';
        Register(r + 1);
        out += ')';
    }
    bool HasPlainName(uint32_t r) const { return r >= 256 || m.regs[r].name == PlainRegisterName(r); }
    // A wide register: the pair while it has its plain name, else the one name it has.
    void WideRegister(uint32_t r)
    {
        if (HasPlainName(r))
            RegisterPair(r);
        else
            Register(r);
    }
    // The register is "v<n>" again from here on.
    void ForgetName(uint32_t r)
    {
        if (r < 256)
            m.regs[r].name = PlainRegisterName(r);
    }

    // A value that names nothing, written in place; Damaged also counts it.
    void BadValue(const char* what, uint64_t value) { AppendBadValue(out, what, value); }
    void Damaged(const char* what, uint64_t value)
    {
        ++m.result.damaged;
        BadValue(what, value);
    }
    void TypeName(uint32_t index)
    {
        if (index < model.types.size())
            out += names.TypeName(index);
        else
            Damaged("type index", index);
    }
    // The name of a method or field id below its table's size; a name index
    // outside the string table is marked as a string's would be.
    void MethodName(uint32_t method) { Name(names.MethodName(method), model.methods[method].name_idx); }
    void FieldName(uint32_t field) { Name(names.FieldName(field), model.fields[field].name_idx); }
    void String(uint32_t index)
    {
        if (index < model.strings.size())
            AppendEscaped(out, model.strings[index].data);
        else
            Damaged("string index", index);
    }
    void Name(const std::string* name, uint32_t nameIndex)
    {
        if (name)
            AppendEscaped(out, *name);
        else
            Damaged("string index", nameIndex);
    }
    // "_<hex>", the label of a code-unit address: its byte offset in hex. A
    // jump that lands before the code, or past any code, has no label row.
    void Label(int64_t address)
    {
        const size_t at = out.size();
        out += '_';
        AppendSignedHex(out, 2 * address);
        const bool inCodeRange = address >= 0 && address < int64_t(kNoCodeAddress);
        m.MentionLabel(inCodeRange ? uint32_t(address) : kNoCodeAddress, at, LabelMentionKind::Jump);
    }
    void LiteralHex(int64_t value, HexCase letters)
    {
        out += "0x";
        AppendSignedHex(out, value, letters);
    }

    // The register of the move-result that follows this instruction, or -1.
    int32_t ResultRegister() const
    {
        const uint64_t next = uint64_t(insn.address) + insn.size;
        if (next >= m.units.size())
            return -1;
        const uint16_t unit = m.units.unit(uint32_t(next));
        switch (Op(uint8_t(unit))) {
        case Op::MOVE_RESULT:
        case Op::MOVE_RESULT_WIDE:
        case Op::MOVE_RESULT_OBJECT:
            return int32_t(unit >> 8);
        default:
            return -1;
        }
    }
};

// One renderer per instruction group; RenderInstruction picks the group's.
void RenderInstruction(StatementWriter& w);
void RenderMove(StatementWriter& w);
void RenderConst(StatementWriter& w);
void RenderObject(StatementWriter& w);
void RenderBranch(StatementWriter& w);
void RenderArrayAccess(StatementWriter& w);
void RenderFieldAccess(StatementWriter& w);
void RenderInvoke(StatementWriter& w);
void RenderArithmetic(StatementWriter& w);

// The if instructions, what they compare with, and the test each writes
// ("==", "!=", "<", ">=", ">", "=<"); the negated test is the other if's.
bool IsIf(Op op);
bool IfComparesWithZero(Op op);
const char* IfComparison(Op op);
Op NegatedIf(Op op);

// The name of the value that a const or const/high16 loads, when it has one
// (an id of the app's resources): the listing writes it after the
// statement, and the row index records the value.
const std::string* NamedValueLoaded(const Names& names, const Instruction& insn);

} // namespace corvane
