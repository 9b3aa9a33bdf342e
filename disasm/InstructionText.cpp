#include "disasm/InstructionText.h"

#include "base/ListingFormat.h"
#include "base/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace corvane {

namespace {

void appendHex(std::string& out, uint64_t value, int digits)
{
    AppendHexDigits(out, value, HexCase::Lower, digits);
}

void appendRegister(std::string& out, uint32_t reg)
{
    out += 'v';
    AppendUnsigned(out, reg);
}

// ", vN" after a first register.
void appendNextRegister(std::string& out, uint32_t reg)
{
    out += ", ";
    appendRegister(out, reg);
}

// " // bad data: field index 0xffff": an index that names nothing, marked in
// the listing's words, after what dexdump writes for it ("<field?>").
void appendBadIndex(std::string& out, std::string_view kind, uint32_t index)
{
    out += " // ";
    out += kBadDataWords;
    out += ": ";
    out += kind;
    out += " index 0x";
    appendHex(out, index, 1);
}

// "#int -2 // #fffe": the value, then its bits as the instruction holds them.
void appendNumber(std::string& out, const char* type, int64_t value, uint64_t bits, int digits)
{
    out += type;
    AppendDecimal(out, value);
    out += " // #";
    appendHex(out, bits, digits);
}

// printf's %g, which is how dexdump shows floats and doubles ("1.5", "1e+300", "-nan").
void appendGeneral(std::string& out, double value)
{
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%g", value);
    if (length > 0)
        out.append(text, size_t(length) < sizeof text ? size_t(length) : sizeof text - 1);
}

template <typename To, typename From>
To bitsAs(From bits)
{
    static_assert(sizeof(To) == sizeof(From));
    To value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// "0005 // +0005": the target's address and the offset to it, signed. The
// target wraps at 32 bits, as a code address does.
void appendBranch(std::string& out, uint32_t address, int32_t offset, int digits)
{
    appendHex(out, uint32_t(address + uint32_t(offset)), digits);
    out += offset < 0 ? " // -" : " // +";
    appendHex(out, offset < 0 ? uint64_t(-int64_t(offset)) : uint64_t(offset), digits);
}

} // namespace

void InstructionText::AppendMnemonic(Op op, std::string& out)
{
    const OpcodeInfo& info = kOpcodeTable[op];
    if (info.group == OpGroup::Unused) {
        out += "unused-";
        appendHex(out, uint8_t(op), 2);
        return;
    }
    // The table keeps the names listings have always shown; dexdump spells two otherwise.
    if (op == Op::MUL_INT_LIT8)
        out += "mul-int/lit8";
    else if (op == Op::RSUB_INT_LIT16)
        out += "rsub-int";
    else
        out += info.mnemonic;
}

void InstructionText::AppendPayloadName(PayloadKind kind, std::string& out)
{
    switch (kind) {
    case PayloadKind::PackedSwitch: out += "packed-switch-data"; return;
    case PayloadKind::SparseSwitch: out += "sparse-switch-data"; return;
    case PayloadKind::FillArrayData: out += "array-data"; return;
    }
}

void InstructionText::AppendPayload(PayloadKind kind, uint32_t units, std::string& out)
{
    AppendPayloadName(kind, out);
    out += " (";
    AppendUnsigned(out, units);
    out += " units)";
}

void InstructionText::Append(const Instruction& insn, std::string& out) const
{
    AppendMnemonic(insn.op, out);
    if (insn.op == Op::NOP) {
        out += " // spacer";
        return;
    }
    appendOperands(insn, out);
}

void InstructionText::appendOperands(const Instruction& insn, std::string& out) const
{
    const Format format = insn.info->format;
    switch (format) {
    case Format::k10x: return;
    case Format::k11x: appendRegisters(insn, 1, out); return;
    case Format::k12x:
    case Format::k22x:
    case Format::k32x: appendRegisters(insn, 2, out); return;
    case Format::k23x: appendRegisters(insn, 3, out); return;
    case Format::k11n:
    case Format::k21s:
    case Format::k21h:
    case Format::k22b:
    case Format::k22s:
    case Format::k31i:
    case Format::k51l: appendLiteral(insn, out); return;
    case Format::k10t:
    case Format::k20t:
    case Format::k30t:
        out += ' ';
        appendBranch(out, insn.address, insn.branch, 4);
        return;
    case Format::k21t:
    case Format::k22t:
    case Format::k31t:
        appendRegisters(insn, format == Format::k22t ? 2 : 1, out);
        out += ", ";
        appendBranch(out, insn.address, insn.branch, format == Format::k31t ? 8 : 4);
        return;
    case Format::k21c:
    case Format::k31c:
    case Format::k22c:
        appendRegisters(insn, format == Format::k22c ? 2 : 1, out);
        out += ", ";
        appendIndex(insn, out);
        return;
    case Format::k35c:
    case Format::k3rc:
    case Format::k45cc:
    case Format::k4rcc: appendCall(insn, out); return;
    }
}

// " vA", " vA, vB" or " vA, vB, vC".
void InstructionText::appendRegisters(const Instruction& insn, int count, std::string& out)
{
    out += ' ';
    appendRegister(out, insn.a);
    if (count > 1)
        appendNextRegister(out, insn.b);
    if (count > 2)
        appendNextRegister(out, insn.c);
}

// "{v1, v2}, <what the index names>", and the damage of a list longer than five.
void InstructionText::appendCall(const Instruction& insn, std::string& out) const
{
    appendArguments(insn, out);
    out += ", ";
    appendIndex(insn, out);
    if (!insn.info->range && insn.argumentCount > insn.arguments.size()) {
        out += " // ";
        out += kBadDataWords;
        out += ": ";
        AppendUnsigned(out, insn.argumentCount);
        out += " argument registers, at most 5";
    }
}

void InstructionText::appendLiteral(const Instruction& insn, std::string& out)
{
    const Format format = insn.info->format;
    appendRegisters(insn, format == Format::k22b || format == Format::k22s ? 2 : 1, out);
    out += ", ";
    const int64_t value = insn.literal;
    switch (format) {
    case Format::k11n: appendNumber(out, "#int ", value, uint8_t(value), 1); return;
    case Format::k21s: appendNumber(out, "#int ", value, uint16_t(value), 1); return;
    case Format::k22b: appendNumber(out, "#int ", value, uint8_t(value), 2); return;
    case Format::k22s: appendNumber(out, "#int ", value, uint16_t(value), 4); return;
    case Format::k21h:
        // The literal's high bits; what the instruction holds is its top 16.
        if (insn.op == Op::CONST_WIDE_HIGH16)
            appendNumber(out, "#long ", value, uint64_t(value) >> 48, 1);
        else
            appendNumber(out, "#int ", value, uint32_t(value) >> 16, 1);
        return;
    case Format::k31i:
        if (insn.op == Op::CONST_WIDE_32) {
            appendNumber(out, "#int ", value, uint32_t(value), 8);
            return;
        }
        // const: often, not always, a float; the bits follow for the int it may be.
        out += "#float ";
        appendGeneral(out, bitsAs<float>(uint32_t(value)));
        out += " // #";
        appendHex(out, uint32_t(value), 8);
        return;
    case Format::k51l:
        out += "#double ";
        appendGeneral(out, bitsAs<double>(uint64_t(value)));
        out += " // #";
        appendHex(out, uint64_t(value), 16);
        return;
    default:
        return;
    }
}

// " {v1, v2}": the argument registers, listed one by one for a range too.
void InstructionText::appendArguments(const Instruction& insn, std::string& out)
{
    out += " {";
    if (insn.info->range) {
        for (uint32_t k = 0; k < insn.argumentCount; ++k) {
            if (k > 0)
                out += ", ";
            appendRegister(out, insn.firstRegister + k);
        }
    } else {
        const uint32_t count = std::min<uint32_t>(insn.argumentCount, uint32_t(insn.arguments.size()));
        for (uint32_t k = 0; k < count; ++k) {
            if (k > 0)
                out += ", ";
            appendRegister(out, insn.arguments[k]);
        }
    }
    out += '}';
}

// What the index names, then the index: "Lcom/x/Y;.f:I // field@0003". An
// index past its table shows as "<field?>" and the like, marked as damage.
void InstructionText::appendIndex(const Instruction& insn, std::string& out) const
{
    const int digits = insn.info->format == Format::k31c ? 8 : 4;
    const uint32_t index = insn.index;
    const auto comment = [&](const char* kind, bool named) {
        out += " // ";
        out += kind;
        out += '@';
        appendHex(out, index, digits);
        if (!named)
            appendBadIndex(out, kind, index);
    };
    switch (insn.info->reference) {
    case ReferenceKind::String: {
        const std::string* text = references.String(index);
        if (text) {
            out += '"';
            out += *text;
            out += '"';
        } else {
            out += "<string?>";
        }
        comment("string", text != nullptr);
        return;
    }
    case ReferenceKind::Type: {
        const std::string* descriptor = references.Descriptor(index);
        out += descriptor ? *descriptor : std::string_view("<type?>");
        comment("type", descriptor != nullptr);
        return;
    }
    case ReferenceKind::Field: {
        const bool named = references.AppendField(index, out);
        if (!named)
            out += "<field?>";
        comment("field", named);
        return;
    }
    case ReferenceKind::Method: {
        const bool named = references.AppendMethod(index, out);
        if (!named)
            out += "<method?>";
        comment("method", named);
        return;
    }
    case ReferenceKind::MethodAndProto:
        appendMethodAndProto(insn, out);
        return;
    case ReferenceKind::Proto: {
        const bool named = references.AppendSignature(index, out);
        if (!named)
            out += "<?>";
        comment("proto", named);
        return;
    }
    // dexdump names call sites and method handles by index alone: what they
    // hold is too long for one line.
    case ReferenceKind::CallSite:
        out += "call_site@";
        appendHex(out, index, digits);
        return;
    case ReferenceKind::MethodHandle:
        out += "method_handle@";
        appendHex(out, index, digits);
        return;
    case ReferenceKind::None:
        return;
    }
}

// invoke-polymorphic: "<method>, <proto> // method@0002, proto@0004".
void InstructionText::appendMethodAndProto(const Instruction& insn, std::string& out) const
{
    const bool method = references.AppendMethod(insn.index, out);
    if (!method)
        out += "<method?>";
    out += ", ";
    const bool proto = references.AppendSignature(insn.protoIndex, out);
    if (!proto)
        out += "<proto?>";
    out += " // method@";
    appendHex(out, insn.index, 4);
    out += ", proto@";
    appendHex(out, insn.protoIndex, 4);
    if (!method)
        appendBadIndex(out, "method", insn.index);
    if (!proto)
        appendBadIndex(out, "proto", insn.protoIndex);
}

} // namespace corvane
