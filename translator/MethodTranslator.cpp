#include "translator/MethodTranslator.h"

#include "dex/ByteReader.h"
#include "listing/TextFormat.h"
#include "translator/OpcodeTable.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace corvane {

namespace {

constexpr int kBaseLevel = 2;
const char kCommentOpen[] = "<DEF_EXTRA_COMMENT>";
const char kCommentClose[] = "<_DEF_EXTRA_COMMENT>";

void appendIndent(std::string& out, int level)
{
    static const std::string blanks(4 * 64, ' ');
    while (level > 64) {
        out += blanks;
        level -= 64;
    }
    if (level > 0)
        out.append(blanks, 0, size_t(4 * level));
}



// hex and HEX: a negative value shows as the 16 digits of its 64-bit two's complement.
void appendSignedHex(std::string& out, int64_t value, bool upper = false)
{
    AppendHexDigits(out, uint64_t(value), upper);
}


struct TryItem {
    uint32_t start_addr = 0;
    uint16_t insn_count = 0;
    uint16_t handler_off = 0;
};

} // namespace

void CodeMarks::reset(size_t units)
{
    labelAt.assign(units, -1);
    tryStart.assign(units, -1);
    tryEnd.assign(units, -1);
    handlerType.assign(units, -2);
    payload.assign(units, 0);
}

struct MethodTranslator::Method {
    Method(RegisterTable& regs, const CodeItemHead& code, uint32_t classIndex, std::string& out)
        : regs(regs), code(code), classIndex(classIndex), out(out) {}

    RegisterTable& regs;
    const CodeItemHead& code;
    uint32_t classIndex;
    std::string& out;
    const uint8_t* insns = nullptr;
    uint32_t units = 0;
    int level = kBaseLevel;
    std::vector<TryItem> tries;
    uint32_t handlersOff = 0;
    bool debugActive = false;
    size_t debugCursor = 0;
    size_t debugLimit = 0;  // the cursor may not pass this: debug info is short next to its code
    size_t bodyStart = 0;   // where this method's text begins in out
    size_t outputCap = 0;   // most text this method may add
    uint32_t debugAddress = 0;
    TranslationResult result;

    uint16_t unit(uint32_t a) const { return uint16_t(insns[2 * size_t(a)] | (insns[2 * size_t(a) + 1] << 8)); }
    uint32_t unit32(uint32_t a) const { return uint32_t(unit(a)) | (uint32_t(unit(a + 1)) << 16); }
    uint64_t fileOffset(uint32_t a) const { return uint64_t(code.offset) + 16 + 2 * uint64_t(a); }

    // Payload length in code units when a payload of any kind starts at a and
    // fits in the code; 0 otherwise.
    uint32_t payloadLength(uint32_t a) const
    {
        if (a >= units)
            return 0;
        const uint16_t head = unit(a);
        uint64_t length = 0;
        switch (head) {
        case 0x0100:
            if (a + 1 >= units)
                return 0;
            length = 4 + 2 * uint64_t(unit(a + 1));
            break;
        case 0x0200:
            if (a + 1 >= units)
                return 0;
            length = 2 + 4 * uint64_t(unit(a + 1));
            break;
        case 0x0300: {
            if (uint64_t(a) + 4 > units)
                return 0;
            const uint64_t bytes = uint64_t(unit(a + 1)) * unit32(a + 2);
            length = 4 + (bytes + 1) / 2;
            break;
        }
        default:
            return 0;
        }
        return uint64_t(a) + length <= units ? uint32_t(length) : 0;
    }

    static bool isPayloadHead(uint16_t u) { return (u & 0xFF) == 0 && (u >> 8) >= 1 && (u >> 8) <= 3; }

    // The payload of the given kind at a + offset, or -1.
    int64_t payloadTarget(uint32_t a, int32_t offset, uint16_t head) const
    {
        const int64_t p = int64_t(a) + offset;
        if (p < 0 || p >= int64_t(units) || unit(uint32_t(p)) != head || payloadLength(uint32_t(p)) == 0)
            return -1;
        return p;
    }
};

MethodTranslator::MethodTranslator(const DexBytes& file, const DexModel& model, WorkBudget* budget)
    : file(file)
    , model(model)
    , budget(budget)
{
}

void MethodTranslator::BadLine(Method& m, const char* what, uint64_t fileOffset)
{
    ++m.result.damaged;
    if (!m.out.empty() && m.out.back() != '\n')
        m.out += "\r\n";
    appendIndent(m.out, m.level);
    m.out += "// bad data: ";
    m.out += what;
    m.out += " at 0x";
    AppendHexDigits(m.out, fileOffset, false);
    m.out += "\r\n";
}

void MethodTranslator::ScanMethodBody(Method& m)
{
    marks.reset(m.units);
    // The instruction that ends a try_item is the one whose next address is
    // start_addr + insn_count; index by that next address.
    std::vector<int32_t> endsBefore(size_t(m.units) + 1, -1);
    for (size_t i = 0; i < m.tries.size(); ++i) {
        const TryItem& t = m.tries[i];
        if (t.start_addr < m.units)
            marks.tryStart[t.start_addr] = int32_t(i);
        const uint64_t end = uint64_t(t.start_addr) + t.insn_count;
        if (end >= 1 && end <= m.units)
            endsBefore[end] = int32_t(i);
    }
    const auto label = [&](int64_t a) {
        if (a >= 0 && a < int64_t(m.units))
            marks.labelAt[size_t(a)] = int32_t(a);
    };
    // Handler lists are short next to their code; a longer one is not followed on.
    uint64_t handlerPairs = 0;
    const uint64_t maxHandlerPairs = 65536 + 64 * uint64_t(m.units);

    for (uint32_t a = 0; a < m.units;) {
        const uint16_t u = m.unit(a);
        if (Method::isPayloadHead(u)) {
            const uint32_t length = m.payloadLength(a);
            if (length == 0)
                break;
            marks.payload[a] = 1;
            a += length;
            continue;
        }
        const uint8_t op = uint8_t(u);
        const uint32_t size = uint32_t(model.opcodes[op].size);
        if (uint64_t(a) + size > m.units)
            break;
        switch (op) {
        case 0x28: label(int64_t(a) + int8_t(u >> 8)); break;
        case 0x29: label(int64_t(a) + int16_t(m.unit(a + 1))); break;
        case 0x2A: label(int64_t(a) + int32_t(m.unit32(a + 1))); break;
        case 0x2B:
        case 0x2C: {
            const int64_t p = m.payloadTarget(a, int32_t(m.unit32(a + 1)), op == 0x2B ? 0x0100 : 0x0200);
            if (p < 0)
                break;
            const uint32_t count = m.unit(uint32_t(p) + 1);
            const uint32_t targets = uint32_t(p) + (op == 0x2B ? 4 : 2 + 2 * count);
            for (uint32_t i = 0; i < count; ++i)
                label(int64_t(a) + int32_t(m.unit32(targets + 2 * i)));
            break;
        }
        default:
            if (op >= 0x32 && op <= 0x3D)
                label(int64_t(a) + int16_t(m.unit(a + 1)));
            break;
        }
        const uint32_t next = a + size;
        if (endsBefore[next] >= 0) {
            const int32_t t = endsBefore[next];
            marks.tryEnd[a] = t;
            ByteReader h(file.data, file.size, uint64_t(m.handlersOff) + m.tries[size_t(t)].handler_off);
            const int32_t handlers = h.sleb128();
            const uint32_t typed = handlers < 0 ? uint32_t(-int64_t(handlers)) : uint32_t(handlers);
            for (uint32_t i = 0; i < typed && h.ok() && handlerPairs < maxHandlerPairs; ++i, ++handlerPairs) {
                const uint32_t type = h.uleb128();
                const uint32_t addr = h.uleb128();
                if (h.ok() && addr < m.units) {
                    label(addr);
                    marks.handlerType[addr] = type;
                }
            }
            if (handlers <= 0) {
                const uint32_t addr = h.uleb128();
                if (h.ok() && addr < m.units) {
                    label(addr);
                    marks.handlerType[addr] = -1;
                }
            }
        }
        a = next;
    }
}

void MethodTranslator::RunDebugInfo(Method& m, uint32_t a)
{
    if (!m.debugActive)
        return;
    ByteReader d(file.data, file.size, m.debugCursor);
    auto& regs = m.regs;
    for (;;) {
        const size_t at = d.offset();
        if (at >= m.debugLimit || m.out.size() - m.bodyStart > m.outputCap) {
            m.debugActive = false;
            BadLine(m, "debug_info_item far longer than its code", m.code.debug_info_off);
            return;
        }
        const uint8_t opcode = d.u1();
        if (d.failed())
            break;
        // Locals start, end and restart at their own address: an entry for a
        // later instruction waits, the cursor left on it.
        if (opcode >= 0x03 && opcode <= 0x06 && m.debugAddress != a) {
            m.debugCursor = at;
            return;
        }
        switch (opcode) {
        case 0x00:  // DBG_END_SEQUENCE: every later instruction stops here too
            m.debugCursor = at;
            return;
        case 0x01:
            m.debugAddress += d.uleb128();
            break;
        case 0x02:
            d.sleb128();
            break;
        case 0x03:
        case 0x04: {  // DBG_START_LOCAL(_EXTENDED)
            const uint32_t reg = d.uleb128();
            const uint32_t nameIdx = d.uleb128p1();
            const uint32_t typeIdx = d.uleb128p1();
            const uint32_t sigIdx = opcode == 0x04 ? d.uleb128p1() : NO_INDEX;
            if (d.failed())
                break;
            appendIndent(m.out, m.level);
            if (sigIdx != NO_INDEX) {
                m.out += kCommentOpen;
                m.out += "Local variable signature: \"";
                if (sigIdx < model.strings.size())
                    m.out += model.strings[sigIdx].data;
                m.out += '"';
                m.out += kCommentClose;
            }
            if (typeIdx != NO_INDEX && typeIdx < model.types.size())
                m.out += model.types[typeIdx].name;
            else
                m.out += "unknown_type";
            const bool named = nameIdx != NO_INDEX && nameIdx < model.strings.size();
            m.out += ' ';
            m.out += named ? model.strings[nameIdx].data : std::string("unknown_name");
            m.out += " = ";
            if (reg < 256)
                m.out += regs[reg].name;
            else
                m.out += "v" + std::to_string(reg);
            m.out += ";\r\n";
            if (reg < 256) {
                regs[reg].savedName = regs[reg].name;
                // A local without a name keeps the register's current name.
                if (named)
                    regs[reg].name = model.strings[nameIdx].data;
            }
            // Every local that starts at this address is declared before its
            // instruction, so the state machine goes on.
            break;
        }
        case 0x05: {  // DBG_END_LOCAL
            const uint32_t reg = d.uleb128();
            if (d.ok() && reg < 256) {
                regs[reg].localName = regs[reg].name;
                regs[reg].name = regs[reg].savedName;
            }
            break;
        }
        case 0x06: {  // DBG_RESTART_LOCAL
            const uint32_t reg = d.uleb128();
            if (d.failed())
                break;
            appendIndent(m.out, m.level);
            if (reg < 256) {
                m.out += regs[reg].localName;
                m.out += " = ";
                m.out += regs[reg].name;
                regs[reg].name = regs[reg].localName;
            } else {
                m.out += "v" + std::to_string(reg) + " = v" + std::to_string(reg);
            }
            m.out += ";\r\n";
            break;
        }
        case 0x07:  // DBG_SET_PROLOGUE_END
            break;
        case 0x08:  // DBG_SET_EPILOGUE_BEGIN
            m.debugCursor = d.offset();
            return;
        case 0x09:  // DBG_SET_FILE
            d.uleb128p1();
            if (d.failed())
                break;
            m.debugCursor = d.offset();
            return;
        default: {  // special opcodes advance address and line together
            const uint32_t advance = uint32_t(opcode - 10) / 15;
            if (m.debugAddress + advance != a) {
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
    BadLine(m, "debug_info_item", m.code.debug_info_off);
}

void MethodTranslator::WriteTryEnd(Method& m, uint32_t tryIndex)
{
    const int level = m.level;
    std::string& out = m.out;
    appendIndent(out, level - 1);
    out += "}\r\n";
    const uint64_t handlerAt = uint64_t(m.handlersOff) + m.tries[tryIndex].handler_off;
    ByteReader h(file.data, file.size, handlerAt);
    const int32_t handlers = h.sleb128();
    const uint32_t typed = handlers < 0 ? uint32_t(-int64_t(handlers)) : uint32_t(handlers);
    const auto gotoLine = [&](uint32_t addr) {
        appendIndent(out, level);
        out += "goto _";
        appendSignedHex(out, 2 * int64_t(addr));
        out += ";\r\n";
        appendIndent(out, level - 1);
        out += "}\r\n";
    };
    for (uint32_t i = 0; i < typed && h.ok(); ++i) {
        if (out.size() - m.bodyStart > m.outputCap) {
            BadLine(m, "encoded_catch_handler far longer than its code", handlerAt);
            break;
        }
        const uint32_t type = h.uleb128();
        const uint32_t addr = h.uleb128();
        if (h.failed())
            break;
        appendIndent(out, level - 1);
        out += "catch (";
        if (type < model.types.size()) {
            out += model.types[type].name;
        } else {
            ++m.result.damaged;
            out += "/* bad data: type index 0x";
            AppendHexDigits(out, type, false);
            out += " */";
        }
        out += ") {\r\n";
        gotoLine(addr);
    }
    if (h.ok() && handlers <= 0) {
        const uint32_t addr = h.uleb128();
        if (h.ok()) {
            appendIndent(out, level - 1);
            out += "catch-all {\r\n";
            gotoLine(addr);
        }
    }
    m.level = level - 1;
    if (h.failed())
        BadLine(m, "encoded_catch_handler", handlerAt);
}

TranslationResult MethodTranslator::TranslateMethodBody(RegisterTable& registers, const CodeItemHead& code,
                                                        uint32_t classIndex, std::string& out)
{
    Method m(registers, code, classIndex, out);
    m.bodyStart = out.size();
    m.outputCap = size_t(std::clamp<int64_t>(budget->Remaining(), 0, int64_t(kMaxMethodOutput)));
    m.insns = file.data + code.offset + 16;
    m.units = code.insns_size;

    if (code.tries_size != 0) {
        const uint64_t triesAt = uint64_t(code.offset) + 16 + 2 * uint64_t(code.insns_size)
            + ((code.insns_size & 1) ? 2 : 0);
        ByteReader t(file.data, file.size, triesAt);
        if (!t.hasRoomFor(code.tries_size, 8)) {
            BadLine(m, "try_item", triesAt);
        } else {
            m.tries.resize(code.tries_size);
            for (TryItem& item : m.tries) {
                item.start_addr = t.u4();
                item.insn_count = t.u2();
                item.handler_off = t.u2();
            }
            m.handlersOff = uint32_t(t.offset());
        }
    }

    if (code.debug_info_off != 0) {
        ByteReader d(file.data, file.size, code.debug_info_off);
        d.uleb128();
        const uint32_t parameters = d.uleb128();
        for (uint32_t i = 0; i < parameters && d.ok(); ++i)
            d.uleb128p1();
        if (d.ok()) {
            m.debugActive = true;
            m.debugCursor = d.offset();
            m.debugLimit = d.offset() + 4096 + 64 * size_t(code.insns_size);
        } else {
            BadLine(m, "debug_info_item", code.debug_info_off);
        }
    }

    ScanMethodBody(m);

    for (uint32_t a = 0; a < m.units;) {
        if (out.size() - m.bodyStart > m.outputCap) {
            BadLine(m, "listing cut short: the method asks for more work than the file's size allows",
                    m.fileOffset(a));
            break;
        }
        if (marks.payload[a]) {
            a += m.payloadLength(a);
            continue;
        }
        const uint16_t u = m.unit(a);
        if (Method::isPayloadHead(u)) {
            BadLine(m, "payload runs past the end of the code", m.fileOffset(a));
            break;
        }
        const uint8_t op = uint8_t(u);
        const uint32_t size = uint32_t(model.opcodes[op].size);
        if (uint64_t(a) + size > m.units) {
            BadLine(m, "instruction runs past the end of the code", m.fileOffset(a));
            break;
        }
        if (marks.labelAt[a] == int32_t(a)) {
            out += "    _";
            appendSignedHex(out, 2 * int64_t(a));
            out += ":\r\n";
        }
        if (marks.tryStart[a] >= 0) {
            appendIndent(out, m.level);
            out += "try {\r\n";
            ++m.level;
        }
        RunDebugInfo(m, a);
        Render(m, a, op, size);
        if (marks.tryEnd[a] >= 0)
            WriteTryEnd(m, uint32_t(marks.tryEnd[a]));
        ++m.result.instructions;
        ++counts[op];
        a += size;
    }
    // Try blocks whose end was never met close with the method.
    while (m.level > kBaseLevel) {
        --m.level;
        appendIndent(out, m.level);
        out += "}\r\n";
    }
    return m.result;
}

namespace {

const char* const kIfOperators[] = {"==", "!=", "<", ">=", ">", "=<"};
// Operators of the three-register operations, by opcode - 0x90 within each type group.
const char* const kIntOperators[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", ">>>"};
const char* const kFloatOperators[] = {"+", "-", "*", "/", "%"};
// The /lit16 and /lit8 operations in opcode order; rsub is handled apart.
const char* const kLiteralOperators[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", ">>>"};

} // namespace

// The text of one instruction, by opcode family. The operands have been
// checked to lie inside the code; indices into the tables are checked here.
bool MethodTranslator::Render(Method& m, uint32_t a, uint8_t op, uint32_t size)
{
    std::string& out = m.out;
    RegisterTable& regs = m.regs;
    const OpcodeInfo& info = model.opcodes[op];
    const uint16_t u0 = m.unit(a);
    const uint32_t A = (u0 >> 8) & 0xF, B = u0 >> 12, AA = u0 >> 8;
    const uint16_t u1 = size > 1 ? m.unit(a + 1) : 0;
    const uint16_t u2 = size > 2 ? m.unit(a + 2) : 0;

    const auto comment = [&] {
        out += kCommentOpen;
        out += info.mnemonic;
        out += kCommentClose;
    };
    const auto indent = [&](int extra = 0) { appendIndent(out, m.level + extra); };
    const auto reg = [&](uint32_t r) {
        if (r < 256)
            out += regs[r].name;
        else
            out += "v" + std::to_string(r);
    };
    const auto pair = [&](uint32_t r) {
        out += '(';
        reg(r);
        out += ',';
        reg(r + 1);
        out += ')';
    };
    const auto plain = [&](uint32_t r) { return r >= 256 || regs[r].name == PlainRegisterName(r); };
    const auto wide = [&](uint32_t r) {  // the pair when plain, else the first name
        if (plain(r))
            pair(r);
        else
            reg(r);
    };
    const auto setDefaultName = [&](uint32_t r) {
        if (r < 256)
            regs[r].name = PlainRegisterName(r);
    };
    const auto badText = [&](const char* what, uint64_t index) {
        out += "/* bad data: ";
        out += what;
        out += " 0x";
        AppendHexDigits(out, index, false);
        out += " */";
    };
    const auto bad = [&](const char* what, uint64_t index) {
        ++m.result.damaged;
        badText(what, index);
    };
    const auto type = [&](uint32_t i) {
        if (i < model.types.size())
            out += model.types[i].name;
        else
            bad("type index", i);
    };
    const auto string = [&](uint32_t i) {
        if (i < model.strings.size())
            out += model.strings[i].data;
        else
            bad("string index", i);
    };
    const auto label = [&](int64_t address) {
        out += '_';
        appendSignedHex(out, 2 * address);
    };
    // The move-result that follows this instruction, if any: its register.
    const auto resultRegister = [&]() -> int32_t {
        const uint64_t next = uint64_t(a) + size;
        if (next >= m.units)
            return -1;
        const uint16_t n = m.unit(uint32_t(next));
        const uint8_t nextOp = uint8_t(n);
        return nextOp >= 0x0A && nextOp <= 0x0C ? int32_t(n >> 8) : -1;
    };
    const auto line = [&](auto&& body) {
        comment();
        indent();
        body();
        out += ";\r\n";
    };
    const auto assign = [&](auto&& left, auto&& right) {
        line([&] {
            left();
            out += " = ";
            right();
        });
    };
    const auto literalHex = [&](int64_t value, bool upper) {
        out += "0x";
        appendSignedHex(out, value, upper);
    };

    switch (op) {
    case 0x00:
        line([&] { out += "nop"; });
        return true;
    case 0x01: case 0x07:
        assign([&] { reg(A); }, [&] { reg(B); });
        return true;
    case 0x02: case 0x08:
        assign([&] { reg(AA); }, [&] { reg(u1); });
        return true;
    case 0x03: case 0x09:
        assign([&] { reg(u1); }, [&] { reg(u2); });
        return true;
    case 0x04:
        assign([&] { pair(A); }, [&] { pair(B); });
        return true;
    case 0x05:
        assign([&] { pair(AA); }, [&] { pair(u1); });
        return true;
    case 0x06:
        assign([&] { pair(u1); }, [&] { pair(u2); });
        return true;
    case 0x0A: case 0x0B: case 0x0C:
        return true;  // the call or filled-new-array before it has used the register
    case 0x0D: {
        indent();
        reg(AA);
        out += " = exception(";
        const int64_t caught = marks.handlerType[a];
        if (caught >= 0)
            type(uint32_t(caught));
        out += ");\r\n";
        return true;
    }
    case 0x0E:
        line([&] { out += "return"; });
        return true;
    case 0x0F:
        line([&] { out += "return ("; reg(AA); out += ')'; });
        return true;
    case 0x10:
        line([&] {
            out += "return(";
            wide(AA);
            out += ')';
        });
        return true;
    case 0x11:
        line([&] { out += "return("; reg(AA); out += ')'; });
        return true;
    case 0x12:
        assign([&] { reg(A); }, [&] { literalHex(int64_t(int32_t(u0) << 16 >> 28), true); });
        return true;
    case 0x13: case 0x16:
        assign([&] { reg(AA); }, [&] { literalHex(int16_t(u1), true); });
        return true;
    case 0x14: case 0x17:
        assign([&] { reg(AA); }, [&] { literalHex(int32_t(m.unit32(a + 1)), true); });
        return true;
    case 0x15:
        assign([&] { reg(AA); }, [&] { literalHex(int32_t(uint32_t(u1) << 16), true); });
        return true;
    case 0x18: {
        const uint64_t value = uint64_t(m.unit32(a + 1)) | (uint64_t(m.unit32(a + 3)) << 32);
        assign([&] { reg(AA); }, [&] {
            out += "0x";
            AppendHexDigits(out, value >> 32, true);
            AppendHexDigits(out, value & 0xFFFFFFFFu, true, 8);
        });
        return true;
    }
    case 0x19:
        assign([&] { reg(AA); }, [&] {
            out += "0x";
            AppendHexDigits(out, uint64_t(u1) << 48, true);
        });
        return true;
    case 0x1A: case 0x1B: {
        comment();
        indent();
        // The statement stays on one line: line feeds in it show as \n.
        const size_t start = out.size();
        reg(AA);
        out += " = \"";
        string(op == 0x1A ? u1 : m.unit32(a + 1));
        out += "\";";
        if (out.find('\n', start) != std::string::npos) {
            std::string text = out.substr(start);
            out.resize(start);
            for (char c : text) {
                if (c == '\n')
                    out += "\\n";
                else
                    out += c;
            }
        }
        out += "\r\n";
        return true;
    }
    case 0x1C:
        assign([&] { reg(AA); }, [&] { out += "class(\""; type(u1); out += "\")"; });
        return true;
    case 0x1D:
        line([&] { out += "monitor_enter("; reg(AA); out += ')'; });
        return true;
    case 0x1E:
        line([&] { out += "monitor_exit("; reg(AA); out += ')'; });
        return true;
    case 0x1F:
        comment();
        indent();
        out += "if (!check_cast(";
        reg(AA);
        out += ", ";
        type(u1);
        out += ")) throws ClassCastException;\r\n";
        return true;
    case 0x20:
        line([&] {
            out += "instance_of(";
            reg(B);
            out += ", ";
            type(u1);
            out += ") ? ";
            reg(A);
            out += "=1 : ";
            reg(A);
            out += "=0";
        });
        return true;
    case 0x21:
        assign([&] { reg(A); }, [&] { out += "array_length("; reg(B); out += ')'; });
        return true;
    case 0x22:
        assign([&] { reg(AA); }, [&] { out += "new "; type(u1); });
        return true;
    case 0x23:
        assign([&] { out += PlainRegisterName(A); }, [&] { out += "new "; type(u1); out += '['; reg(B); out += ']'; });
        setDefaultName(A);
        return true;
    case 0x24: case 0x25: {
        const int32_t result = resultRegister();
        line([&] {
            if (result >= 0) {
                reg(uint32_t(result));
                out += " = ";
            }
            out += "new ";
            type(u1);
            out += '[';
            if (op == 0x24) {
                AppendDecimal(out, B);
                out += "] = {";
                const uint32_t args[] = {uint32_t(u2 & 0xF), uint32_t((u2 >> 4) & 0xF), uint32_t((u2 >> 8) & 0xF),
                                         uint32_t(u2 >> 12), A};
                for (uint32_t i = 0; i < B && i < 5; ++i) {
                    if (i > 0)
                        out += ", ";
                    reg(args[i]);
                }
                out += '}';
            } else {
                AppendDecimal(out, AA);
                out += "] = {v";
                AppendDecimal(out, u2);
                out += "..v";
                AppendDecimal(out, int64_t(u2) + int64_t(AA) - 1);
                out += '}';
            }
        });
        return true;
    }
    case 0x26: {
        const int64_t p = m.payloadTarget(a, int32_t(m.unit32(a + 1)), 0x0300);
        comment();
        indent();
        const uint32_t width = p >= 0 ? m.unit(uint32_t(p) + 1) : 0;
        if (p < 0 || (width != 1 && width != 2 && width != 4 && width != 8)) {
            out += "v";
            AppendDecimal(out, AA);
            out += "[] = {};\r\n";
            BadLine(m, "fill-array-data payload", m.fileOffset(a));
            return true;
        }
        const uint32_t count = m.unit32(uint32_t(p) + 2);
        const uint8_t* data = m.insns + 2 * (size_t(p) + 4);
        out += "v";
        AppendDecimal(out, AA);
        out += '[';
        AppendDecimal(out, count);
        out += "] = {";
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t element = 0;
            for (uint32_t k = 0; k < width; ++k)
                element |= uint64_t(data[size_t(i) * width + k]) << (8 * k);
            out += "0x";
            AppendHexDigits(out, element, false);
            if (i + 1 < count)
                out += ", ";
        }
        out += "};\r\n";
        return true;
    }
    case 0x27:
        line([&] { out += "throw "; reg(AA); });
        return true;
    case 0x28: case 0x29: case 0x2A: {
        const int64_t offset = op == 0x28 ? int8_t(AA) : op == 0x29 ? int16_t(u1) : int32_t(m.unit32(a + 1));
        line([&] { out += "goto "; label(int64_t(a) + offset); });
        return true;
    }
    case 0x2B: case 0x2C: {
        comment();
        const int64_t p = m.payloadTarget(a, int32_t(m.unit32(a + 1)), op == 0x2B ? 0x0100 : 0x0200);
        if (p < 0) {
            indent();
            out += "switch (";
            reg(AA);
            out += ") {\r\n";
            BadLine(m, op == 0x2B ? "packed-switch payload" : "sparse-switch payload", m.fileOffset(a));
            indent();
            out += "}\r\n";
            return true;
        }
        const uint32_t pa = uint32_t(p);
        const uint32_t count = m.unit(pa + 1);
        indent();
        out += "switch (";
        reg(AA);
        out += ") {\r\n";
        for (uint32_t i = 0; i < count; ++i) {
            indent(1);
            out += "case ";
            if (op == 0x2B) {
                out += "0x";
                appendSignedHex(out, int32_t(m.unit32(pa + 2) + i));
                out += ": goto ";
                label(int64_t(a) + int32_t(m.unit32(pa + 4 + 2 * i)));
            } else {
                appendSignedHex(out, int32_t(m.unit32(pa + 2 + 2 * i)));
                out += ": goto ";
                label(int64_t(a) + int32_t(m.unit32(pa + 2 + 2 * count + 2 * i)));
            }
            out += ";\r\n";
        }
        indent();
        out += "}\r\n";
        return true;
    }
    case 0x2D: case 0x2E: case 0x2F: case 0x30: case 0x31:
        line([&] {
            out += "compare(";
            reg(u1 & 0xFF);
            out += ", ";
            reg(u1 >> 8);
            out += ") and set(";
            reg(AA);
            out += ')';
        });
        return true;
    default:
        break;
    }

    if (op >= 0x32 && op <= 0x3D) {
        comment();
        indent();
        out += "if (";
        if (op <= 0x37) {
            reg(A);
            out += ' ';
            out += kIfOperators[op - 0x32];
            out += ' ';
            reg(B);
        } else {
            reg(AA);
            out += ' ';
            out += kIfOperators[op - 0x38];
            out += " 0";
        }
        out += ")\r\n";
        indent(1);
        out += "goto ";
        label(int64_t(a) + int16_t(u1));
        out += ";\r\n";
        return true;
    }
    if (op >= 0x44 && op <= 0x51) {
        const uint32_t BB = u1 & 0xFF, CC = u1 >> 8;
        if (op <= 0x4A) {
            assign([&] { op == 0x45 ? pair(AA) : reg(AA); }, [&] { reg(BB); out += '['; reg(CC); out += ']'; });
        } else {
            assign([&] { reg(BB); out += '['; reg(CC); out += ']'; }, [&] { op == 0x4C ? pair(AA) : reg(AA); });
        }
        return true;
    }
    if (op >= 0x52 && op <= 0x6D) {
        const bool instance = op <= 0x5F;
        const uint32_t index = u1;
        indent();
        if (index >= model.fields.size()) {
            bad("field index", index);
            out += "\r\n";
            return true;
        }
        const FieldEntry& f = model.fields[index];
        const bool iput = op >= 0x59 && op <= 0x5F;
        const bool sput = op >= 0x67;
        out += kCommentOpen;
        out += info.mnemonic;
        out += ": ";
        if (iput) {
            type(f.class_idx);
            out += "  ";
            type(f.type_idx);
        } else {
            type(f.type_idx);
            out += sput ? " " : "  ";
            type(f.class_idx);
        }
        out += kCommentClose;
        if (instance && !iput) {  // iget: "v"A, then the register is so named
            out += PlainRegisterName(A);
            out += " = ";
            reg(B);
            out += "->";
            string(f.name_idx);
            setDefaultName(A);
        } else if (iput) {
            reg(B);
            out += "->";
            string(f.name_idx);
            out += " = ";
            reg(A);
        } else if (!sput) {
            if (op == 0x61)
                pair(AA);
            else
                reg(AA);
            out += " = ";
            if (op == 0x60 || op == 0x62) {
                type(f.class_idx);
                out += "->";
            }
            string(f.name_idx);
        } else {
            string(f.name_idx);
            out += " = ";
            if (op == 0x68)
                pair(AA);
            else
                reg(AA);
        }
        out += ";\r\n";
        return true;
    }

    // Calls. The method texts are looked up once; a bad index shows in place.
    const bool call = (op >= 0x6E && op <= 0x72) || (op >= 0x74 && op <= 0x78) || op == 0xFA || op == 0xFB;
    if (call) {
        const uint32_t index = u1;
        const bool range = (op >= 0x74 && op <= 0x78) || op == 0xFB;
        // invoke-polymorphic reads like invoke-virtual, its range form like invoke-virtual/range.
        const uint8_t kind = op == 0xFA ? 0x6E : op == 0xFB ? 0x74 : op;
        const MethodEntry* method = index < model.methods.size() ? &model.methods[index] : nullptr;
        const ProtoEntry* proto =
            method && method->proto_idx < model.protos.size() ? &model.protos[method->proto_idx] : nullptr;
        // A bad method index shows in the comment and the statement; it counts once.
        if (!method)
            ++m.result.damaged;
        const auto methodClass = [&] {
            if (method)
                type(method->class_idx);
            else
                badText("method index", index);
        };
        const auto methodName = [&] {
            if (method)
                string(method->name_idx);
        };
        const auto signature = [&](const ProtoEntry* p) {
            if (!p) {
                out += "()";
                return;
            }
            out += '(';
            for (size_t i = 0; i < p->parameterTypes.size(); ++i) {
                if (i > 0)
                    out += ", ";
                type(p->parameterTypes[i]);
            }
            out += ')';
        };
        const auto returnType = [&](const ProtoEntry* p) {
            if (p)
                type(p->return_type_idx);
        };
        const auto callComment = [&](bool withMnemonic) {
            out += kCommentOpen;
            if (withMnemonic) {
                out += info.mnemonic;
                out += ": ";
            }
            returnType(proto);
            out += ' ';
            methodClass();
            out += "->";
            methodName();
            signature(proto);
            if (op == 0xFA || op == 0xFB) {
                const uint16_t protoIdx = m.unit(a + 3);
                out += "; proto: ";
                const ProtoEntry* callProto = protoIdx < model.protos.size() ? &model.protos[protoIdx] : nullptr;
                if (!callProto)
                    bad("proto index", protoIdx);
                returnType(callProto);
                signature(callProto);
            }
            out += kCommentClose;
        };
        const auto superclass = [&] {
            const uint32_t super = m.classIndex < model.classes.size() ? model.classes[m.classIndex].superclass_idx
                                                                        : NO_INDEX;
            if (super == NO_INDEX)
                out += "super";  // a class without superclass: the language's own word
            else
                type(super);
        };
        const int32_t result = resultRegister();

        if (!range) {
            indent();
            callComment(true);
            const uint32_t count = B;
            const uint32_t args[] = {uint32_t(u2 & 0xF), uint32_t((u2 >> 4) & 0xF), uint32_t((u2 >> 8) & 0xF),
                                     uint32_t(u2 >> 12), A};
            if (result >= 0) {
                if (kind == 0x71)
                    out += PlainRegisterName(uint32_t(result));
                else
                    reg(uint32_t(result));
                out += " = ";
            }
            switch (kind) {
            case 0x6F: superclass(); break;
            case 0x70:
                if (regs[args[0]].name == "this")
                    methodClass();
                else
                    reg(args[0]);
                break;
            case 0x71: methodClass(); break;
            default: reg(args[0]); break;
            }
            out += "->";
            methodName();
            out += '(';
            for (uint32_t i = kind == 0x71 ? 0 : 1; i < count && i < 5; ++i) {
                if (i > (kind == 0x71 ? 0u : 1u))
                    out += ", ";
                reg(args[i]);
            }
            out += ");\r\n";
            return true;
        }

        const uint32_t first = m.unit(a + 2);
        const uint32_t count = AA;
        callComment(false);  // a range call's comment stands first and leaves the mnemonic out
        indent();
        const auto arguments = [&](uint32_t from) {
            bool any = false;
            for (uint64_t r = from; r < uint64_t(first) + count; ++r) {
                if (r < 256 && regs[r].name.empty())
                    continue;
                if (any)
                    out += ", ";
                reg(uint32_t(r));
                any = true;
            }
        };
        const bool isVoid = proto && proto->return_type_idx < model.types.size()
            && model.types[proto->return_type_idx].name == "void";
        if (kind == 0x77) {
            if (!isVoid && result >= 0) {
                setDefaultName(uint32_t(result));
                reg(uint32_t(result));
                out += " = ";
            }
            methodClass();
            out += "->";
            methodName();
            out += '(';
            arguments(first);
            out += ");\r\n";
            return true;
        }
        if (result >= 0) {
            setDefaultName(uint32_t(result));
            reg(uint32_t(result));
            out += " = ";
        }
        if (count == 0) {
            // A call of an instance method needs a receiver; without one the code is broken.
            if (kind == 0x75) {
                superclass();
            } else {
                ++m.result.damaged;
                out += "/* bad data: no receiver */";
            }
        } else if (kind == 0x75) {
            superclass();
        } else {
            reg(first);
        }
        out += "->";
        methodName();
        out += '(';
        arguments(first + 1);
        out += ");\r\n";
        return true;
    }

    if (op >= 0x7B && op <= 0x8F) {
        comment();
        indent();
        const auto cast = [&](bool wideDest, bool wideSource, const char* text) {
            if (wideDest && plain(A))
                pair(A);
            else
                reg(A);
            out += " = ";
            out += text;
            if (wideSource && plain(B))
                pair(B);
            else
                reg(B);
        };
        switch (op) {
        case 0x7B: case 0x7F: cast(false, false, "-"); break;
        case 0x7C: cast(false, false, "~"); break;
        case 0x7D: case 0x80: cast(true, true, "-"); break;
        case 0x7E: cast(true, true, "~"); break;
        case 0x81: cast(true, false, "(int64) "); break;
        case 0x82: cast(false, false, "(float) "); break;
        case 0x83: cast(true, false, "(double)"); break;
        case 0x84: cast(false, true, "(int32)"); break;
        case 0x85: cast(false, true, "(float)"); break;
        case 0x86: cast(true, true, "(double)"); break;
        case 0x87: cast(false, false, "(int32) "); break;
        case 0x88: cast(true, false, "(int64)"); break;
        case 0x89: cast(true, false, "(double)"); break;
        case 0x8A: cast(false, true, "(int32)"); break;
        case 0x8B: cast(false, true, "(int64)"); break;
        case 0x8C: cast(false, true, "(float)"); break;
        case 0x8D: cast(false, false, "(byte)"); break;
        case 0x8E: cast(false, false, "(char)"); break;
        case 0x8F: cast(false, false, "(short)"); break;
        }
        out += ";\r\n";
        return true;
    }
    if (op >= 0x90 && op <= 0xAF) {
        const unsigned k = op - 0x90;
        const char* operation = k < 11 ? kIntOperators[k] : k < 22 ? kIntOperators[k - 11]
                                                     : k < 27 ? kFloatOperators[k - 22] : kFloatOperators[k - 27];
        assign([&] { reg(AA); }, [&] {
            reg(u1 & 0xFF);
            out += ' ';
            out += operation;
            out += ' ';
            reg(u1 >> 8);
        });
        return true;
    }
    if (op >= 0xB0 && op <= 0xCF) {
        const unsigned k = op - 0xB0;
        if (k < 22) {
            const char* operation = kIntOperators[k < 11 ? k : k - 11];
            assign([&] { reg(A); }, [&] {
                reg(A);
                out += ' ';
                out += operation;
                out += ' ';
                reg(B);
            });
            return true;
        }
        // The float and double forms have texts of their own, blanks included.
        static const char* const kForms[] = {
            " +  ", " -  ", " *  ", " / ", " % ",  // float
            " + ", " - ", " * ", " / ", " % ",     // double
        };
        comment();
        indent();
        out += k < 27 ? "(float) " : "(double) ";
        reg(A);
        out += " = ";
        reg(A);
        out += kForms[k - 22];
        reg(B);
        out += ";\r\n";
        return true;
    }
    if (op >= 0xD0 && op <= 0xE2) {
        const bool lit16 = op <= 0xD7;
        const unsigned k = lit16 ? op - 0xD0 : op - 0xD8;
        const uint32_t dest = lit16 ? A : AA;
        const uint32_t source = lit16 ? B : uint32_t(u1 & 0xFF);
        const int64_t literal = lit16 ? int64_t(int16_t(u1)) : int64_t(int8_t(u1 >> 8));
        assign([&] { reg(dest); }, [&] {
            if (k == 1) {  // rsub: literal minus register
                literalHex(literal, !lit16);
                out += " - ";
                reg(source);
                return;
            }
            reg(source);
            out += ' ';
            out += kLiteralOperators[k];
            out += ' ';
            literalHex(literal, !lit16);
        });
        return true;
    }
    switch (op) {
    case 0xFC: case 0xFD: {  // invoke-custom: like invoke-static, with the call site as target
        const uint32_t site = u1;
        const int32_t result = resultRegister();
        if (op == 0xFC)
            indent();
        out += kCommentOpen;
        if (op == 0xFC) {
            out += info.mnemonic;
            out += ": ";
        }
        out += "call_site_";
        AppendDecimal(out, site);
        out += kCommentClose;
        if (op == 0xFD)
            indent();
        if (result >= 0) {
            out += PlainRegisterName(uint32_t(result));
            if (op == 0xFD)
                setDefaultName(uint32_t(result));
            out += " = ";
        }
        out += "call_site_";
        AppendDecimal(out, site);
        out += '(';
        if (op == 0xFC) {
            const uint32_t args[] = {uint32_t(u2 & 0xF), uint32_t((u2 >> 4) & 0xF), uint32_t((u2 >> 8) & 0xF),
                                     uint32_t(u2 >> 12), A};
            for (uint32_t i = 0; i < B && i < 5; ++i) {
                if (i > 0)
                    out += ", ";
                reg(args[i]);
            }
        } else {
            for (uint32_t i = 0; i < AA; ++i) {
                if (i > 0)
                    out += ", ";
                reg(uint32_t(u2) + i);
            }
        }
        out += ");\r\n";
        return true;
    }
    case 0xFE:
        assign([&] { reg(AA); }, [&] { out += "method_handle("; AppendDecimal(out, u1); out += ')'; });
        return true;
    case 0xFF:
        assign([&] { reg(AA); }, [&] {
            out += "method_type(\"";
            if (u1 < model.protos.size()) {
                const ProtoEntry& p = model.protos[u1];
                type(p.return_type_idx);
                out += '(';
                if (p.parameterText)
                    out += *p.parameterText;
                out += ')';
            } else {
                bad("proto index", u1);
            }
            out += "\")";
        });
        return true;
    default:
        return true;  // unused opcodes append nothing
    }
}

} // namespace corvane
