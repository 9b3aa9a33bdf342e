/*
 * Closes a try block in a method's listing text and writes its catch clauses, straight from the
 * encoded handler list in the file's bytes. Text goes to the method's shared output string, while
 * row roles, caught types and label mentions are recorded beside it by offset, so each must be
 * noted as its text is written. Damaged input is marked in the listing.
 */
#include "translator/TryBlocks.h"

#include "base/ListingFormat.h"
#include "base/TextFormat.h"

namespace corvane {

namespace {

// "goto _<label>;" inside the catch block, then its closing brace.
void writeHandlerJump(MethodState& m, int level, uint32_t address)
{
    std::string& out = m.out;
    AppendIndent(out, level);
    out += "goto ";
    const size_t label = out.size();
    out += '_';
    // Addresses count 16-bit code units and labels count bytes: address 0x1a gives "_34". Widening
    // first keeps the doubling from overflowing 32 bits.
    AppendSignedHex(out, 2 * int64_t(address));
    m.MentionLabel(address, label, LabelMentionKind::Jump);
    out += ";\r\n";
    AppendIndent(out, level - 1);
    out += "}\r\n";
}

} // namespace

void WriteTryEnd(ByteView file, const Names& names, MethodState& m, uint32_t tryIndex)
{
    const DexModel& model = names.model();
    const int level = m.level;
    std::string& out = m.out;
    m.Mark(RowRole::TryEnd);
    AppendIndent(out, level - 1);
    out += "}\r\n";
    // A mark holds until the next one, so TryEnd covers just the brace's row and Catch all the
    // clauses below.
    m.Mark(RowRole::Catch);
    CatchHandlerReader handlers(file, m.tries.handlersOffset + m.tries.items[tryIndex].handler_off);
    for (uint32_t i = 0; i < handlers.typedCount() && handlers.ok(); ++i) {
        if (m.OverOutputCap()) {
            m.BadLine("encoded_catch_handler far longer than its code", handlers.offset());
            break;
        }
        const auto handler = handlers.NextTyped();
        if (!handler)
            break;
        const size_t lineStart = out.size();
        AppendIndent(out, level - 1);
        out += "catch (";
        // A type index past the table still gets a complete clause, which keeps the braces
        // balanced and the jump visible.
        if (handler->typeIndex < model.types.size()) {
            m.RecordCatch(handler->typeIndex, lineStart);
            out += names.TypeName(handler->typeIndex);
        } else {
            ++m.result.damaged;
            AppendBadValue(out, "type index", handler->typeIndex);
        }
        out += ") {\r\n";
        writeHandlerJump(m, level, handler->address);
    }
    if (handlers.ok() && handlers.hasCatchAll()) {
        if (const auto address = handlers.CatchAllAddress()) {
            AppendIndent(out, level - 1);
            out += "catch-all {\r\n";
            writeHandlerJump(m, level, *address);
        }
    }
    // Lowered even when the handlers could not be read, since the try's brace is already closed.
    m.level = level - 1;
    if (!handlers.ok())
        m.BadLine("encoded_catch_handler", handlers.offset());
}

} // namespace corvane
