#include "translator/DebugLocals.h"

#include "base/ListingFormat.h"
#include "base/TextFormat.h"
#include "dex/DebugInfoReader.h"

namespace corvane {

namespace {

bool isLocalOpcode(uint8_t opcode)
{
    switch (DebugOpcode(opcode)) {
    case DebugOpcode::StartLocal:
    case DebugOpcode::StartLocalExtended:
    case DebugOpcode::EndLocal:
    case DebugOpcode::RestartLocal:
        return true;
    default:
        return false;
    }
}

void appendRegister(const MethodState& m, uint32_t reg)
{
    if (reg < 256)
        m.out += m.regs[reg].name;
    else
        m.out += "v" + std::to_string(reg);
}

// The name a local is shown by: the one told for it, else its debug
// information's; nullptr when it has neither.
const std::string* localName(const Names& names, const MethodState& m, const DebugLocal& local)
{
    if (const std::string* told = names.LocalName(m.methodIndex, local.registerNumber, m.debugAddress))
        return told;
    const DexModel& model = names.model();
    return local.nameIndex != NO_INDEX && local.nameIndex < model.strings.size() ? &model.strings[local.nameIndex].data
                                                                                 : nullptr;
}

// "<type> <name> = <register>;" and, for a local with a generic signature, an
// extra comment that names it. The register is then known by the local's name.
void writeStartLocal(const Names& names, MethodState& m, const DebugLocal& local)
{
    const DexModel& model = names.model();
    std::string& out = m.out;
    m.Mark(RowRole::Local, m.debugAddress);
    if (local.signatureIndex != NO_INDEX) {
        out += kExtraCommentOpen;
        const size_t commentStart = out.size();
        out += "Local variable signature: \"";
        if (local.signatureIndex < model.strings.size())
            AppendEscaped(out, model.strings[local.signatureIndex].data);
        out += '"';
        CloseExtraComment(out, commentStart);
    }
    AppendIndent(out, m.level);
    if (m.recorder)
        m.recorder->StartLocal(local.registerNumber, m.debugAddress, out.size());
    if (local.typeIndex != NO_INDEX && local.typeIndex < model.types.size()) {
        if (m.recorder && IsClassOrArrayType(model, local.typeIndex))
            m.recorder->Mention({TargetKind::Type, local.typeIndex}, out.size());
        out += names.TypeName(local.typeIndex);
    }
    else
        out += "unknown_type";
    const std::string* name = localName(names, m, local);
    out += ' ';
    if (name)
        AppendEscaped(out, *name);
    else
        out += "unknown_name";
    out += " = ";
    appendRegister(m, local.registerNumber);
    out += ";\r\n";
    if (local.registerNumber < 256) {
        RegisterEntry& entry = m.regs[local.registerNumber];
        entry.savedName = entry.name;
        // A local without a name keeps the register's current name.
        if (name)
            entry.name = Escaped(*name);
    }
}

// "<local> = <register>;": a local comes back into scope under its own name.
void writeRestartLocal(MethodState& m, uint32_t reg)
{
    m.Mark(RowRole::Local, m.debugAddress);
    AppendIndent(m.out, m.level);
    if (reg < 256) {
        RegisterEntry& entry = m.regs[reg];
        m.out += entry.localName;
        m.out += " = ";
        m.out += entry.name;
        entry.name = entry.localName;
    } else {
        m.out += "v" + std::to_string(reg) + " = v" + std::to_string(reg);
    }
    m.out += ";\r\n";
}

// A local must stand in one of the method's registers; one past them is
// damage, shown where it stands, and the local is left out.
bool inFrame(MethodState& m, uint32_t reg, size_t opcodeAt)
{
    if (reg < m.code.registers_size)
        return true;
    m.BadLine("debug_info_item local in v" + std::to_string(reg) + ", past the method's "
                  + std::to_string(m.code.registers_size) + " registers",
              opcodeAt);
    return false;
}

} // namespace

void WriteDebugLocals(ByteView file, const Names& names, MethodState& m, uint32_t address)
{
    if (!m.debugActive)
        return;
    ByteReader d(file, m.debugCursor);
    for (;;) {
        const size_t at = d.offset();
        if (at >= m.debugLimit || m.OverOutputCap()) {
            m.debugActive = false;
            m.BadLine("debug_info_item far longer than its code", m.code.debug_info_off);
            return;
        }
        const uint8_t opcode = d.u1();
        if (d.failed())
            break;
        // Locals start, end and restart at their own address: an entry for a
        // later instruction waits, the cursor left on it.
        if (isLocalOpcode(opcode) && m.debugAddress != address) {
            m.debugCursor = at;
            return;
        }
        switch (DebugOpcode(opcode)) {
        case DebugOpcode::EndSequence:  // every later instruction stops here too
            m.debugCursor = at;
            return;
        case DebugOpcode::AdvancePc:
            m.debugAddress += d.uleb128();
            break;
        case DebugOpcode::AdvanceLine:
            d.sleb128();
            break;
        case DebugOpcode::StartLocal:
        case DebugOpcode::StartLocalExtended: {
            const DebugLocal local = DebugInfoReader::ReadLocal(d, DebugOpcode(opcode) == DebugOpcode::StartLocalExtended);
            // Every local that starts at this address is declared before its
            // instruction, so the state machine goes on.
            if (d.ok() && inFrame(m, local.registerNumber, at))
                writeStartLocal(names, m, local);
            break;
        }
        case DebugOpcode::EndLocal: {
            const uint32_t reg = d.uleb128();
            if (d.ok() && inFrame(m, reg, at) && reg < 256) {
                RegisterEntry& entry = m.regs[reg];
                entry.localName = entry.name;
                entry.name = entry.savedName;
            }
            break;
        }
        case DebugOpcode::RestartLocal: {
            const uint32_t reg = d.uleb128();
            if (d.ok() && inFrame(m, reg, at))
                writeRestartLocal(m, reg);
            break;
        }
        case DebugOpcode::SetPrologueEnd:
            break;
        case DebugOpcode::SetEpilogueBegin:
            m.debugCursor = d.offset();
            return;
        case DebugOpcode::SetFile:
            d.uleb128p1();
            if (d.failed())
                break;
            m.debugCursor = d.offset();
            return;
        default: {  // special opcodes advance address and line together
            const uint32_t advance = uint32_t(opcode - uint8_t(DebugOpcode::FirstSpecial)) / 15;
            if (m.debugAddress + advance != address) {
                m.debugCursor = at;
                return;
            }
            m.debugAddress += advance;
            break;
        }
        }
        if (d.failed())
            break;
    }
    m.debugActive = false;
    m.BadLine("debug_info_item", m.code.debug_info_off);
}

} // namespace corvane
