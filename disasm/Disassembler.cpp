/*
 * Writes the bytecode of a class's methods as text lines and, when asked, records where each line
 * stands. Class and AppendClassText both walk the class data through forEachMethodWithCode, and
 * each method with code ends up in appendMethod, which writes the heading and then steps through
 * the code units. LineWriter brackets each line with Begin and End and measures the text between
 * them. A shared work budget, if there is one, limits each method's text and is charged once its
 * code has been walked.
 */
#include "disasm/Disassembler.h"

#include "base/ListingFormat.h"
#include "base/TextFormat.h"
#include "bytecode/CodeUnits.h"
#include "bytecode/Instruction.h"
#include "bytecode/Payloads.h"
#include "dex/ClassDataReader.h"
#include "dex/CodeItem.h"

#include <algorithm>

namespace corvane {

namespace {

// Code units shown before a line's text; a longer instruction or payload
// shows six and "...".
constexpr uint32_t kUnitSlots = 8;
constexpr std::string_view kEmptySlot = "     ";

void appendHex(std::string& out, uint64_t value, int digits)
{
    AppendHexDigits(out, value, HexCase::Lower, digits);
}

void appendByte(std::string& out, uint8_t byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

// "0002a8: 1a00 4e00                              |0000: ": where the line's
// bytes stand, up to seven of its code units as the file holds them, and
// its address.
void appendLineStart(std::string& out, uint64_t fileOffset, const CodeUnits& code, uint32_t address, uint32_t units)
{
    appendHex(out, fileOffset, 6);
    out += ':';
    for (uint32_t slot = 0; slot < kUnitSlots; ++slot) {
        // Every slot is five characters wide, so the bar stands in one column. Three units give
        // three groups and five blanks; eight or more give seven groups and the dots. Bytes are
        // read for the slots below units, so callers must pass no more units than the code holds
        // from address on.
        if (slot >= units) {
            out += kEmptySlot;
        } else if (slot == kUnitSlots - 1) {
            out += " ... ";
        } else {
            const uint8_t* bytes = code.bytes() + 2 * size_t(address + slot);
            out += ' ';
            appendByte(out, bytes[0]);
            appendByte(out, bytes[1]);
        }
    }
    out += '|';
    appendHex(out, address, 4);
    out += ": ";
}

// One method's lines: the text goes to out, and each line's place in it,
// when wanted, to lines.
class LineWriter {
public:
    // start is where this method's text begins in out, which may already hold other methods. Line
    // positions and the limit count from there.
    LineWriter(std::string& out, std::vector<BytecodeLine>* lines, size_t limit)
        : out(out), lines(lines), start(out.size()), limit(limit) {}

    // Tested between lines, so the last line written may run over the limit.
    bool full() const { return out.size() - start > limit; }
    size_t written() const { return out.size() - start; }

    void Begin(BytecodeLine::Kind kind, uint32_t address, uint32_t units, uint64_t fileOffset)
    {
        line = {kind, address, units, fileOffset, uint32_t(written()), 0};
    }
    void End()
    {
        // The size is taken before the line end is added, which keeps the newline out of it.
        line.textSize = uint32_t(written() - line.textStart);
        out += '\n';
        if (lines)
            lines->push_back(line);
    }

    std::string& out;

private:
    std::vector<BytecodeLine>* lines;
    size_t start;
    size_t limit;
    BytecodeLine line;
};

// A line for damage at a code address: the units that are there, what
// they start (a mnemonic, a payload's name) when known, then what is wrong.
void writeDamage(LineWriter& w, uint64_t at, const CodeUnits& code, uint32_t address, uint32_t units,
                 std::string_view shown, std::string_view what)
{
    w.Begin(BytecodeLine::Kind::Damage, address, units, at);
    appendLineStart(w.out, at, code, address, units);
    if (!shown.empty()) {
        w.out += shown;
        w.out += ' ';
    }
    w.out += "// ";
    AppendBadDataAt(w.out, what, at);
    w.End();
}

} // namespace

// model is held by reference and budget by pointer, so both must outlive this object. references
// has to stay declared before instructions, which is built from it.
Disassembler::Disassembler(ByteView file, const DexModel& model, WorkBudget* budget)
    : file(file), model(model), budget(budget), references(model), instructions(references)
{
}

void Disassembler::appendMethod(uint32_t methodIndex, uint32_t codeOffset, std::string& out,
                                std::vector<BytecodeLine>* lines) const
{
    // A spent budget gives a limit of 0: the heading is still written, and code that has any units
    // then gets the cut-short line in place of its instructions.
    const int64_t left = budget ? std::max<int64_t>(budget->Remaining(), 0) : int64_t(kMaxMethodText);
    LineWriter w(out, lines, std::min<size_t>(kMaxMethodText, size_t(left)));

    w.Begin(BytecodeLine::Kind::Heading, 0, 0, codeOffset);
    appendHex(out, codeOffset, 6);
    out += ':';
    for (uint32_t slot = 0; slot < kUnitSlots; ++slot)
        out += kEmptySlot;
    out += "|[";
    appendHex(out, codeOffset, 6);
    out += "] ";
    if (!references.AppendDottedMethod(methodIndex, out))
        out += "<method?>";
    w.End();

    const std::optional<CodeItemHead> head = ReadCodeItemHead(file, codeOffset);
    if (!head) {
        // Zero units leave every slot blank, so no code bytes are read for this line.
        writeDamage(w, codeOffset, CodeUnits(file.data, 0), 0, 0, {}, "code_item runs past the end of the file");
        return;
    }
    const CodeUnits code(file.data + head->fileOffset(0), head->insns_size);
    for (uint32_t a = 0; a < code.size();) {
        if (w.full()) {
            writeDamage(w, head->fileOffset(a), code, a, 0, {},
                        "bytecode cut short: the method asks for more work than the file's size allows");
            break;
        }
        const uint16_t unit = code.unit(a);
        const uint64_t at = head->fileOffset(a);
        // This test has to come before the opcode lookup: a payload head's low byte is that of
        // nop, so its data would otherwise be decoded as instructions.
        if (IsPayloadHead(unit)) {
            const uint32_t length = PayloadLength(code, a);
            // A length of 0 means the payload does not fit. The damage line takes all remaining
            // units, and the loop ends because nothing tells where the next instruction would
            // start.
            if (length == 0) {
                std::string name;
                InstructionText::AppendPayloadName(PayloadKind(unit), name);
                writeDamage(w, at, code, a, code.size() - a, name, "payload runs past the end of the code");
                break;
            }
            w.Begin(BytecodeLine::Kind::Payload, a, length, at);
            // out is the same string that w writes to, so text appended directly still falls
            // between Begin and End.
            appendLineStart(out, at, code, a, length);
            InstructionText::AppendPayload(PayloadKind(unit), length, out);
            w.End();
            a += length;
            continue;
        }
        const uint32_t size = uint32_t(kOpcodeTable[uint8_t(unit)].size);
        // The sum is made in 64 bits so that it cannot wrap. In code of 5 units, an instruction of
        // 3 units at address 3 would end at 6, so it becomes a damage line showing the 2 units
        // left.
        if (uint64_t(a) + size > code.size()) {
            std::string mnemonic;
            InstructionText::AppendMnemonic(Op(uint8_t(unit)), mnemonic);
            writeDamage(w, at, code, a, code.size() - a, mnemonic, "instruction runs past the end of the code");
            break;
        }
        w.Begin(BytecodeLine::Kind::Instruction, a, size, at);
        appendLineStart(out, at, code, a, size);
        instructions.Append(DecodeInstruction(code, a), out);
        w.End();
        a += size;
    }
    // The loop's early exits come through here too, so text cut short or ended by damage is
    // charged as well, and the next method starts from what remains.
    if (budget)
        budget->Spend(int64_t(w.written()));
}

MethodBytecode Disassembler::Method(uint32_t methodIndex, uint32_t accessFlags, uint32_t codeOffset) const
{
    MethodBytecode method;
    method.methodIndex = methodIndex;
    method.accessFlags = accessFlags;
    method.codeOffset = codeOffset;
    // When the head cannot be read codeUnits stays 0, and appendMethod writes the damage line that
    // says so.
    if (const std::optional<CodeItemHead> head = ReadCodeItemHead(file, codeOffset))
        method.codeUnits = head->insns_size;
    appendMethod(methodIndex, codeOffset, method.text, &method.lines);
    return method;
}

// The encoded methods of the class data that name a code item, direct ones
// first; false when the data runs past the end of the file.
bool Disassembler::forEachMethodWithCode(uint32_t classIndex, const MethodVisitor& visit) const
{
    if (classIndex >= model.classes.size())
        return false;
    const ClassEntry& entry = model.classes[classIndex];
    // A class without class data, such as an empty interface, has nothing to visit and counts as
    // read in full unless its data was found damaged.
    if (!entry.classData)
        return !entry.classDataDamaged;
    ClassDataReader reader(file, *entry.classData);
    const ClassDataInfo& sizes = *entry.classData;
    // Fields come before methods in the class data and their entries vary in length, so they are
    // read through just to reach the methods.
    for (const uint32_t count : {sizes.static_fields_size, sizes.instance_fields_size}) {
        reader.StartList();
        for (uint32_t k = 0; k < count; ++k) {
            if (!reader.NextField())
                return false;
        }
    }
    for (const uint32_t count : {sizes.direct_methods_size, sizes.virtual_methods_size}) {
        // Indexes are stored as differences from the entry before, and each list starts afresh, so
        // the reader must be reset here too.
        reader.StartList();
        for (uint32_t k = 0; k < count; ++k) {
            const std::optional<EncodedMethod> method = reader.NextMethod();
            // Methods already visited stay with the caller, so a damaged class still shows those
            // ahead of the damage.
            if (!method)
                return false;
            // Abstract and native methods have code offset 0.
            if (method->codeOffset != 0)
                visit(method->methodIndex, method->accessFlags, method->codeOffset);
        }
    }
    return true;
}

ClassBytecode Disassembler::Class(uint32_t classIndex) const
{
    ClassBytecode result;
    result.classIndex = classIndex;
    result.damaged = !forEachMethodWithCode(classIndex, [&](uint32_t method, uint32_t flags, uint32_t code) {
        result.methods.push_back(Method(method, flags, code));
    });
    return result;
}

bool Disassembler::AppendClassText(uint32_t classIndex, std::string& out) const
{
    // No line records are kept here, and the methods' texts follow one another in out.
    return forEachMethodWithCode(classIndex, [&](uint32_t method, uint32_t, uint32_t code) {
        appendMethod(method, code, out, nullptr);
    });
}

} // namespace corvane
