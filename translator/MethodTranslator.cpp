/*
 * Walks a method's code from address 0 and appends each instruction's pseudo-statement to one
 * growing string. TranslateMethodBody sets up a MethodState, reads the try items and the debug
 * head, and has the marks scan the code. Then, for each address, it writes label and try, debug
 * locals, statement and try end, in that order. The statement's text comes from the renderer
 * chosen by opcode group. Damage becomes a counted line in the listing and not an error to the
 * caller. The optional recorders store offsets into the same string, so each offset is taken just
 * before the text it points at is appended.
 */
#include "translator/MethodTranslator.h"

#include "base/ListingFormat.h"
#include "base/TextFormat.h"
#include "bytecode/Instruction.h"
#include "bytecode/Payloads.h"
#include "dex/DebugInfoReader.h"
#include "translator/DebugLocals.h"
#include "translator/StatementWriter.h"
#include "translator/TryBlocks.h"

#include <algorithm>

namespace corvane {

void MethodState::BadLine(std::string_view what, uint64_t fileOffset, uint32_t address)
{
    ++result.damaged;
    // Damage can turn up while a row is half written; that row is ended first, so that lineStart
    // is the start of a row.
    if (!out.empty() && out.back() != '\n')
        out += kLineEnd;
    const size_t lineStart = out.size();
    AppendIndent(out, level);
    AppendBadDataLine(out, what, fileOffset);
    if (recorder)
        recorder->MarkOneRow(RowRole::Damage, lineStart, out.size(), address);
}

void RenderInstruction(StatementWriter& w)
{
    switch (w.insn.info->group) {
    case OpGroup::Move: RenderMove(w); return;
    case OpGroup::Const: RenderConst(w); return;
    case OpGroup::Object: RenderObject(w); return;
    case OpGroup::Branch: RenderBranch(w); return;
    case OpGroup::Array: RenderArrayAccess(w); return;
    case OpGroup::Field: RenderFieldAccess(w); return;
    case OpGroup::Invoke: RenderInvoke(w); return;
    case OpGroup::Arithmetic: RenderArithmetic(w); return;
    // TranslateMethodBody still counts such an opcode and steps over it by its table size.
    case OpGroup::Unused: return;  // unused opcodes append nothing
    }
}

MethodTranslator::MethodTranslator(ByteView file, const Names& names, WorkBudget* budget)
    : file(file)
    , names(names)
    , model(names.model())
    , budget(budget)
{
}

void MethodTranslator::ReadTriesAndDebugHead(MethodState& m)
{
    const CodeItemHead& code = m.code;
    if (code.tries_size != 0) {
        // When the items cannot be read, m.tries stays empty and the body is still translated,
        // without try blocks.
        if (auto tries = ReadTryItems(file, code))
            m.tries = std::move(*tries);
        else
            m.BadLine("try_item", code.triesOffset());
    }
    if (code.debug_info_off != 0) {
        DebugInfoReader debug(file, code.debug_info_off);
        // The opcodes follow the parameter names, so the cursor can be set only once the names are
        // skipped. On failure debugActive stays false.
        if (debug.SkipParameterNames()) {
            m.debugActive = true;
            m.debugCursor = debug.opcodes().offset();
            // For 10 code units the limit lies 4096 + 640 = 4736 bytes past the first opcode.
            m.debugLimit = m.debugCursor + 4096 + 64 * size_t(code.insns_size);
        } else {
            m.BadLine("debug_info_item", code.debug_info_off);
        }
    }
}

void MethodTranslator::WriteLabelAndTry(MethodState& m, uint32_t a)
{
    std::string& out = m.out;
    if (marks.labelAt[a] == int32_t(a)) {
        m.Mark(RowRole::Label, a);
        out += "    ";
        const size_t name = out.size();
        out += '_';
        // Addresses count 16-bit units and labels count bytes: address 8 is written as the hex
        // form of 16.
        AppendSignedHex(out, 2 * int64_t(a));
        // Must stand between the name and the colon, because MentionLabel takes everything from
        // name to the end of out as the label.
        m.MentionLabel(a, name, LabelMentionKind::Definition);
        out += ":\r\n";
    }
    if (marks.tryStart[a] >= 0) {
        m.Mark(RowRole::TryStart, a);
        AppendIndent(out, m.level);
        out += "try {\r\n";
        // Raised after the line is written, so that "try {" stands at the outer depth and its
        // contents one deeper.
        ++m.level;
    }
}

void MethodTranslator::RecordInstruction(const MethodState& m, const Instruction& insn, size_t localsStart,
                                         size_t statementStart)
{
    TranslatedInstruction& t = instructions->emplace_back();
    t.address = insn.address;
    t.size = insn.size;
    t.level = m.level;
    t.localsStart = localsStart;
    t.statementStart = statementStart;
    t.end = m.out.size();
    // The names are copied now because a later instruction may rename the registers. With an empty
    // string, comparing "i" with "count" gives left 0, length 1 and right 1, length 5. A test
    // against zero leaves rightLength 0.
    if (IsIf(insn.op)) {
        std::string& names = *instructionNames;
        const auto name = [&](uint32_t r, uint32_t& at, uint32_t& length) {
            at = uint32_t(names.size());
            // The register table has 256 entries; register 300 is written as "v300" without a
            // lookup.
            names += r < 256 ? m.regs[r].name : "v" + std::to_string(r);
            length = uint32_t(names.size()) - at;
        };
        name(insn.a, t.leftAt, t.leftLength);
        if (!IfComparesWithZero(insn.op))
            name(insn.b, t.rightAt, t.rightLength);
    }
}

// invoke-polymorphic also names a proto, which is no target of its own;
// call sites and method handles are not followed. A constant that names a
// resource is recorded with its value.
void MethodTranslator::RecordReference(const Instruction& insn, size_t statementStart)
{
    switch (insn.info->reference) {
    case ReferenceKind::String: references->Use({TargetKind::String, insn.index}, statementStart); return;
    case ReferenceKind::Type: references->Use({TargetKind::Type, insn.index}, statementStart); return;
    case ReferenceKind::Field: references->Use({TargetKind::Field, insn.index}, statementStart); return;
    case ReferenceKind::Method:
    case ReferenceKind::MethodAndProto: references->Use({TargetKind::Method, insn.index}, statementStart); return;
    case ReferenceKind::None:
        if (NamedValueLoaded(names, insn))
            references->LoadNamedValue(uint32_t(insn.literal), statementStart);
        return;
    case ReferenceKind::CallSite:
    case ReferenceKind::MethodHandle:
    case ReferenceKind::Proto: return;
    }
}

TranslationResult MethodTranslator::TranslateMethodBody(RegisterTable& registers, const CodeItemHead& code,
                                                        uint32_t classIndex, uint32_t methodIndex,
                                                        std::string& out)
{
    const CodeUnits units(file.data + code.offset + 16, code.insns_size);
    MethodState m(registers, code, classIndex, methodIndex, out, units, references);
    if (instructions) {
        instructions->clear();
        instructionNames->clear();
    }
    // A negative budget must become 0 before the cast, or it would turn into a huge size.
    m.outputCap = size_t(std::clamp<int64_t>(budget->Remaining(), 0, int64_t(kMaxMethodOutput)));
    ReadTriesAndDebugHead(m);
    // Needs the try items, so it runs after ReadTriesAndDebugHead.
    marks.Scan(file, units, m.tries);

    for (uint32_t a = 0; a < units.size();) {
        // Checked once per instruction, so the text may pass the cap by what one instruction
        // writes, plus the closing lines.
        if (m.OverOutputCap()) {
            m.BadLine("listing cut short: the method asks for more work than the file's size allows",
                      code.fileOffset(a), a);
            break;
        }
        if (marks.payload[a]) {
            a += PayloadLength(units, a);
            continue;
        }
        // The low byte of a payload head equals the nop opcode, so without this test data would be
        // translated as instructions.
        if (IsPayloadHead(units.unit(a))) {
            m.BadLine("payload runs past the end of the code", code.fileOffset(a), a);
            break;
        }
        const uint8_t op = uint8_t(units.unit(a));
        const uint32_t size = uint32_t(kOpcodeTable[op].size);
        // Added in 64 bits so the sum cannot wrap. Three units at address 9 of 10 reach 12, and
        // translation stops.
        if (uint64_t(a) + size > units.size()) {
            m.BadLine("instruction runs past the end of the code", code.fileOffset(a), a);
            break;
        }
        WriteLabelAndTry(m, a);
        const size_t localsStart = out.size();
        WriteDebugLocals(file, names, m, a);
        const Instruction insn = DecodeInstruction(units, a);
        const size_t statementStart = out.size();
        // An instruction that the one before it shows (a move-result) writes
        // no row: its mark gives way to the next row's own.
        m.Mark(RowRole::Statement, a);
        StatementWriter statement(m, names, marks, insn);
        RenderInstruction(statement);
        if (references)
            RecordReference(insn, statementStart);
        if (instructions)
            RecordInstruction(m, insn, localsStart, statementStart);
        // Comes after the statement and its recording, so the instruction at a still belongs to
        // the block, and its recorded end leaves out the closing lines.
        if (marks.tryEnd[a] >= 0)
            WriteTryEnd(file, names, m, uint32_t(marks.tryEnd[a]));
        ++m.result.instructions;
        ++counts[op];
        a += size;
    }
    // Try blocks whose end was never met close with the method.
    if (m.level > MethodState::kBaseLevel)
        m.Mark(RowRole::TryEnd);
    // Also reached after a break. Level 4 gives one brace at depth 3 and one at depth 2.
    while (m.level > MethodState::kBaseLevel) {
        --m.level;
        AppendIndent(out, m.level);
        out += "}\r\n";
    }
    return m.result;
}

} // namespace corvane
