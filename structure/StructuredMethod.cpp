/*
 * Turns one method's bytecode into structured text by translating it to plain statements first and
 * then rearranging that text. Write has the translator fill a scratch buffer and note where each
 * instruction's pieces lie, builds the control-flow graph and the region tree, has the tree
 * checked, and lets Renderer walk the tree, copying those pieces at new depths. Where the code is
 * damaged or the tree fails its check, the plain text goes out unchanged and the reason is counted
 * in the totals. WriteBody and RenderBody both go through Write, and with rows on, the references
 * recorded for the plain text are moved to the rows where their lines ended up. The scratch text,
 * instruction pieces, graph and events are members cleared or refilled for each method, so one
 * writer handles one method at a time.
 */
#include "structure/StructuredMethod.h"

#include "base/ListingFormat.h"
#include "base/TextFormat.h"
#include "bytecode/Instruction.h"
#include "structure/StructureChecker.h"
#include "structure/Structurer.h"
#include "translator/MethodState.h"
#include "translator/StatementWriter.h"

#include <algorithm>

namespace corvane {

// Merging adds the counters, but an example already held here wins over the other report's, so the
// order of merging decides which method is shown for a kind.
StructureReport& StructureReport::operator+=(const StructureReport& other)
{
    methods += other.methods;
    withoutGoto += other.withoutGoto;
    for (size_t k = 0; k < kUnstructuredKinds; ++k) {
        left[k] += other.left[k];
        if (examples[k].empty())
            examples[k] = other.examples[k];
    }
    differences += other.differences;
    // The lines stop at 20, the cap Write also keeps, while the count of differences goes on
    // growing past it.
    for (const std::string& line : other.differenceLines)
        if (differenceLines.size() < 20)
            differenceLines.push_back(line);
    return *this;
}

namespace {

// A try whose one clause is a catch-all that its code reaches by a goto:
// what a compiler makes of a catch clause's body that a finally guards too.
bool LoneCatchAllByGoto(const Region& r)
{
    // A negative body means the clause has no region of its own and its handler is reached by a
    // goto. One child with neither a through block nor an unguarded part means the guarded body is
    // the whole try, so Try can write it with a plain closing brace and lose nothing.
    return r.kind == RegionKind::Try && r.catches.size() == 1 && r.catches[0].kind == EdgeKind::CatchAll
        && r.catches[0].body < 0 && r.children.size() == 1 && r.through < 0 && r.unguarded < 0;
}

// Writes a region tree as text, taking each instruction's lines from the
// plain translation of the method and giving them the depth they stand at.
class Renderer {
public:
    // The plain text, the pieces and the test names must come from the same translation, since the
    // pieces are offsets into the two strings. They are held by reference and must outlive the
    // renderer. The plain facts may be given only together with rows, because Copy writes through
    // rows whenever it finds a fact.
    Renderer(const ControlFlowGraph& graph, const std::string& plain, const std::vector<TranslatedInstruction>& insns,
             const std::string& ifNames, const Names& names, std::string& out, std::vector<RowFacts>* rows,
             const std::vector<RowFacts>* plainFacts, std::vector<uint8_t>& labeled)
        : g(graph), plain(plain), insns(insns), ifNames(ifNames), names(names), out(out), rows(rows),
          plainFacts(plainFacts), labeled(labeled)
    {
        if (plainFacts) {
            plainToOut.assign(plainFacts->size(), -1);
            plainShift.assign(plainFacts->size(), 0);
        }
        labeled.assign(g.blocks.size(), 0);
        if (plainFacts) {
            // Collects the offset at which each plain row starts, plus one past the last line end:
            // "a\nbc\n" gives 0, 2 and 5. Copy searches this list to find the row of an offset.
            lineStarts.push_back(0);
            for (size_t at = 0; (at = plain.find('\n', at)) != std::string::npos; ++at)
                lineStarts.push_back(at + 1);
        }
    }

    // Has to run before Render, because Block and Loop read the marks while writing. It walks the
    // tree with the same stack of open finally clauses that Try keeps, so both give the same
    // answer on which catch clauses will be written as gotos.
    void MarkLabels(const Region& r)
    {
        switch (r.kind) {
        case RegionKind::Jump:
            if (r.jump == JumpKind::Goto)
                labeled[r.block] = 1;
            break;
        case RegionKind::SwitchJumps:
            // The switch is copied whole from the plain text, whose cases name their targets, so
            // each case target needs its label written.
            for (const FlowEdge& e : g.blocks[r.block].successors)
                if (e.kind == EdgeKind::Case)
                    labeled[e.to] = 1;
            break;
        case RegionKind::Try:
            // Asked before this try's own clauses are opened, in the same order as in Try. A try
            // that shares an outer finally writes no clause and so no goto, and its handler needs
            // no label from here.
            if (!UnderFinally(r))
                for (const CatchClause& c : r.catches)
                    if (c.body < 0)
                        labeled[c.handler] = 1;
            break;
        default:
            break;
        }
        const size_t finallies = OpenFinallies(r);
        for (const Region& child : r.children)
            MarkLabels(child);
        finallyHandlers.resize(finallies);
    }

    void Render(const Region& r, int level)
    {
        switch (r.kind) {
        case RegionKind::Sequence:
            for (const Region& part : r.children)
                Render(part, level);
            return;
        case RegionKind::Block:
            Block(r.block, level);
            return;
        case RegionKind::If:
            If(r, level);
            return;
        case RegionKind::Loop:
            Loop(r, level);
            return;
        case RegionKind::Switch:
            Switch(r, level);
            return;
        case RegionKind::SwitchJumps:
            CopyStatement(LastOf(r.block), level);
            return;
        case RegionKind::CaseLabel:
            return;  // written by its switch
        case RegionKind::Try:
            Try(r, level);
            return;
        case RegionKind::Jump:
            Jump(r, level);
            return;
        }
    }

private:
    // The block must hold at least one instruction, or the index runs off before it. Graph indices
    // can be used on the pieces because piecesMatch has established that both lists run in step.
    const TranslatedInstruction& LastOf(uint32_t block) const
    {
        const BasicBlock& b = g.blocks[block];
        return insns[b.firstInsn + b.insnCount - 1];
    }

    // A row of the given facts starts here.
    void Row(RowRole role, uint32_t address)
    {
        // One row is pushed before the text of each line, so while a line is being written its row
        // is the last one. LabelName and the catch clauses rely on that to know where they stand,
        // and WriteBody relies on rows and lines matching one to one.
        if (rows)
            rows->push_back({role, address});
    }
    void Indent(int level) { AppendIndent(out, level); }

    // The lines of plain text [from, to), written at level instead of at
    // their own: each line's extra comment stays first, its indentation changes.
    void Copy(size_t from, size_t to, int ownLevel, int level, RowRole role, uint32_t address)
    {
        // With rows wanted, even text that does not move must go line by line below, since each
        // line needs its own row.
        if (level == ownLevel && !rows) {  // the lines stand where they stood: in one piece
            out.append(plain, from, to - from);
            return;
        }
        const size_t own = size_t(4 * std::max(ownLevel, 0));
        while (from < to) {
            size_t lineEnd = plain.find('\n', from);
            // The range may end in the middle of a line, as when FirstLine stops before the line
            // end, and then the last piece simply has none.
            lineEnd = lineEnd == std::string::npos || lineEnd >= to ? to : lineEnd + 1;
            std::string_view line(plain.data() + from, lineEnd - from);
            // The first line start beyond the offset, less one, is the row that holds it: with
            // starts 0, 2 and 5, offset 3 finds the entry 5 at index 2 and so belongs to row 1.
            const size_t plainRow = size_t(std::upper_bound(lineStarts.begin(), lineStarts.end(), from) - lineStarts.begin()) - 1;
            // A row known from the plain text keeps the role and address recorded there. The ones
            // passed in serve just for lines without a fact. The written row is noted too, so that
            // CollectEvents can move the plain row's references after it.
            if (plainFacts && plainRow < plainFacts->size()) {
                Row((*plainFacts)[plainRow].role, (*plainFacts)[plainRow].address);
                plainToOut[plainRow] = int64_t(rows->size()) - 1;
            } else {
                Row(role, address);
            }
            size_t body = 0;
            // The extra comment comes before the indentation, so it is set aside and written
            // first. When its closing mark is missing, the line is treated as having no such
            // comment.
            if (line.substr(0, kExtraCommentOpen.size()) == kExtraCommentOpen) {
                const size_t close = line.find(kExtraCommentClose, kExtraCommentOpen.size());
                if (close != std::string_view::npos)
                    body = close + kExtraCommentClose.size();
            }
            out.append(line.data(), body);
            line.remove_prefix(body);
            // Lines indented less than their own level, such as labels at a fixed column, are
            // written as they are. Otherwise the old indentation is swapped for the new: a line of
            // level 2 written at level 3 loses 8 spaces, gains 12, and its shift is 4 * (3 - 2) =
            // 4. The shift is negative when a line moves left.
            if (line.size() >= own && line.find_first_not_of(' ') >= own) {
                line.remove_prefix(own);
                Indent(level);
                if (plainFacts && plainRow < plainShift.size())
                    plainShift[plainRow] = 4 * (level - ownLevel);
            }
            out.append(line.data(), line.size());
            from = lineEnd;
        }
    }
    // An instruction's text is two adjoining pieces, its local declarations up to statementStart
    // and its statement from there to end. They are copied separately because a jump's statement
    // is often replaced by structure while the locals before it must still be written.
    void CopyLocals(const TranslatedInstruction& t, int level)
    {
        Copy(t.localsStart, t.statementStart, t.level, level, RowRole::Local, t.address);
    }
    void CopyStatement(const TranslatedInstruction& t, int level)
    {
        Copy(t.statementStart, t.end, t.level, level, RowRole::Statement, t.address);
    }
    // The extra comment that opens the statement's first line.
    std::string_view ExtraComment(const TranslatedInstruction& t) const
    {
        // The result is a view into the plain text. Test and Jump put it ahead of the indentation
        // of lines they write themselves, so the comment survives although the statement behind it
        // is replaced.
        std::string_view text(plain.data() + t.statementStart, t.end - t.statementStart);
        if (text.substr(0, kExtraCommentOpen.size()) != kExtraCommentOpen)
            return {};
        const size_t close = text.find(kExtraCommentClose, kExtraCommentOpen.size());
        return close == std::string_view::npos ? std::string_view() : text.substr(0, close + kExtraCommentClose.size());
    }
    // The statement's first line, without its line end, at level.
    void FirstLine(const TranslatedInstruction& t, int level)
    {
        // The search can run beyond this instruction's text, so the result is cut at its end. The
        // line end is left to the caller.
        const size_t lineEnd = plain.find("\r\n", t.statementStart);
        Copy(t.statementStart, std::min(lineEnd == std::string::npos ? t.end : lineEnd, t.end), t.level, level,
             RowRole::Statement, t.address);
    }
    // "_<hex>", the label of a block, where a jump names it or it stands.
    void LabelName(uint32_t block, bool definition = false)
    {
        // The column is counted from the last line end already written, or from the start of the
        // text when there is none yet.
        const size_t lineStart = out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
        const size_t at = out.size();
        out += '_';
        // Block starts are counted in 16-bit code units and labels in bytes, hence the doubling: a
        // block at unit 8 is named by 16, written in hex.
        AppendSignedHex(out, 2 * int64_t(g.blocks[block].start));
        if (rows)
            labels.push_back({uint32_t(rows->size() - 1), uint32_t(at - lineStart), uint32_t(out.size() - at),
                              g.blocks[block].start, definition});
    }
    // For lines that have no counterpart in the plain text. The address ties such a line to the
    // instruction it belongs to, where there is one.
    void Structure(int level, const char* text, uint32_t address = kNoCodeAddress)
    {
        Row(RowRole::Structure, address);
        Indent(level);
        out += text;
        out += kLineEnd;
    }

    void Block(uint32_t block, int level)
    {
        const BasicBlock& b = g.blocks[block];
        // The label stands at a fixed indentation of four spaces, however deep the block is
        // nested.
        if (labeled[block]) {
            Row(RowRole::Label, b.start);
            out += "    ";
            LabelName(block, true);
            out += ":\r\n";
        }
        // The statement of a closing goto, if or switch is left out here, because a region of its
        // own (If, Loop, Switch, SwitchJumps or Jump) says what it does. The locals declared
        // before it are still written.
        const bool endsInJump = b.ending == BlockEnd::Goto || b.ending == BlockEnd::If || b.ending == BlockEnd::Switch;
        if (!rows) {
            // The instructions' text lies in one piece where nothing stands between them.
            size_t runFrom = 0, runTo = 0;
            int runLevel = 0;
            for (uint32_t k = 0; k < b.insnCount; ++k) {
                const TranslatedInstruction& t = insns[b.firstInsn + k];
                const size_t to = endsInJump && k + 1 == b.insnCount ? t.statementStart : t.end;
                // A piece that starts where the run ends, at the same level, extends the run:
                // pieces [0, 40) and [40, 90) are copied once as [0, 90). The first piece must be
                // kept out of this test, since a start of 0 would match the empty run.
                if (k > 0 && t.localsStart == runTo && t.level == runLevel) {
                    runTo = to;
                    continue;
                }
                if (k > 0)
                    Copy(runFrom, runTo, runLevel, level, RowRole::Statement, t.address);
                runFrom = t.localsStart;
                runTo = to;
                runLevel = t.level;
            }
            // Writes the run still open after the last instruction. The role and address passed do
            // not matter, as no rows are kept on this path.
            if (b.insnCount > 0)
                Copy(runFrom, runTo, runLevel, level, RowRole::Statement, kNoCodeAddress);
            return;
        }
        for (uint32_t k = 0; k < b.insnCount; ++k) {
            const TranslatedInstruction& t = insns[b.firstInsn + k];
            CopyLocals(t, level);
            if (!(endsInJump && k + 1 == b.insnCount))
                CopyStatement(t, level);
        }
    }

    // The test of the if that ends block, as written or turned round.
    void AppendTest(uint32_t block, bool negated)
    {
        // The operands come from the names recorded during translation and just the comparison
        // between them changes, so a test of a == b turned round reads a != b. An if against zero
        // has no second operand, and a literal 0 is written for it.
        const TranslatedInstruction& t = LastOf(block);
        const Op op = negated ? NegatedIf(Op(g.lastOp(g.blocks[block]))) : Op(g.lastOp(g.blocks[block]));
        out.append(ifNames, t.leftAt, t.leftLength);
        out += ' ';
        out += IfComparison(op);
        out += ' ';
        if (IfComparesWithZero(op))
            out += '0';
        else
            out.append(ifNames, t.rightAt, t.rightLength);
    }
    // "if (<test>)" (or another head) with the if's own test or its
    // opposite, or the tests of a chain joined by && or ||.
    void Test(const Region& r, bool negated, int level, const char* head = "if (")
    {
        // The line carries the address and the extra comment of the first if, also when it joins
        // the tests of a whole chain.
        const TranslatedInstruction& t = LastOf(r.block);
        Row(RowRole::Statement, t.address);
        out += ExtraComment(t);
        Indent(level);
        out += head;
        if (r.chain.empty()) {
            AppendTest(r.block, negated);
        } else {
            for (size_t k = 0; k <= r.chain.size(); ++k) {
                if (k > 0)
                    out += r.anyOf ? " || " : " && ";
                // An if jumps when its test holds. In an && chain each jump leads past the body,
                // so each test is turned round. In an || chain the earlier jumps lead into the
                // body and stay as written, and just the last one leads past it. For two ifs A and
                // B this gives "!A && !B" or "A || !B". The negated argument has no say in a
                // chain.
                AppendTest(k == 0 ? r.block : r.chain[k - 1], !r.anyOf || k == r.chain.size());
            }
        }
        out += ')';
    }

    // Must not be asked for a goto, which would come out as "continue;". Its callers deal with
    // gotos first.
    static const char* JumpWord(JumpKind kind) { return kind == JumpKind::Break ? "break;" : "continue;"; }

    void If(const Region& r, int level)
    {
        const TranslatedInstruction& t = LastOf(r.block);
        const Region* then = r.children.empty() ? nullptr : &r.children[0];
        // Set when the then part is one single region and there is no else. If that region is a
        // jump and the test stands as written, the whole if fits on one line or in the listing's
        // own form, and braces are not needed.
        const Region* only = then && then->children.size() == 1 && !r.hasElse ? &then->children[0] : nullptr;
        if (only && only->kind == RegionKind::Jump && !r.negated) {
            if (only->jump == JumpKind::Goto) {
                CopyStatement(t, level);  // "if (test)" and "goto _label;" as the listing has them
                return;
            }
            Test(r, false, level);
            out += ' ';
            out += JumpWord(only->jump);
            out += kLineEnd;
            return;
        }
        Test(r, r.negated, level);
        out += " {\r\n";
        if (then)
            Render(*then, level + 1);
        if (r.hasElse) {
            Structure(level, "} else {", t.address);
            Render(r.children[1], level + 1);
        }
        Structure(level, "}", t.address);
    }

    // The single jump of kind that an if's then part is, when it is one.
    static bool JumpsOnly(const Region& r, JumpKind kind)
    {
        // Else parts and turned tests are refused because Loop takes over the bare test: it turns
        // it round for a while and keeps it as it is for a do-while.
        if (r.kind != RegionKind::If || r.negated || r.hasElse || r.children.size() != 1)
            return false;
        const std::vector<Region>& then = r.children[0].children;
        return then.size() == 1 && then[0].kind == RegionKind::Jump && then[0].jump == kind;
    }
    // Whether a continue of this loop (not of one inside it) stands in r.
    static bool HasOwnContinue(const Region& r)
    {
        if (r.kind == RegionKind::Jump)
            return r.jump == JumpKind::Continue;
        // A continue inside a nested loop belongs to that loop. Switches and tries are searched,
        // since a continue in them still goes to this loop.
        if (r.kind == RegionKind::Loop)
            return false;
        for (const Region& child : r.children)
            if (HasOwnContinue(child))
                return true;
        return false;
    }
    bool WritesNoLocals(const TranslatedInstruction& t) const { return t.localsStart == t.statementStart; }

    // while (true) { ... }, or while (test) { ... } when the loop starts by
    // leaving on a test and nothing else, or do { ... } while (test) when it
    // ends by starting anew on one.
    void Loop(const Region& r, int level)
    {
        const uint32_t head = g.blocks[r.block].start;
        // The loop's first child must exist and be the sequence of its body. The two shorter forms
        // are recognised by the shape of its parts.
        const std::vector<Region>& parts = r.children[0].children;
        const size_t n = parts.size();
        // The first block is not rendered in this form, so it must have nothing to lose: no label,
        // no locals and no instruction besides its if. The test is turned round because it says
        // when to leave: a loop that opens with "if (i >= n) break;" becomes "while (i < n) {".
        if (n >= 2 && parts[0].kind == RegionKind::Block && parts[1].block == parts[0].block
            && JumpsOnly(parts[1], JumpKind::Break) && !labeled[parts[0].block]
            && g.blocks[parts[0].block].insnCount == 1 && WritesNoLocals(LastOf(parts[0].block))) {
            Test(parts[1], true, level, "while (");
            out += " {\r\n";
            for (size_t k = 2; k < n; ++k)
                Render(parts[k], level + 1);
            Structure(level, "}", head);
            return;
        }
        // The body must end in a block whose if starts the loop anew, followed by a break that
        // stands for no instruction. That block is still written inside the braces and only its
        // test moves to the end, kept as it is because it says when to go on.
        if (n >= 3 && parts[n - 1].kind == RegionKind::Jump && parts[n - 1].jump == JumpKind::Break
            && parts[n - 1].from < 0 && JumpsOnly(parts[n - 2], JumpKind::Continue)
            && parts[n - 3].kind == RegionKind::Block && parts[n - 3].block == parts[n - 2].block) {
            // In a do-while, continue goes to the test at the bottom, but in the region tree it
            // goes back to the head. Any other continue of this loop therefore rules the form out,
            // and it is written as while (true).
            bool continues = false;
            for (size_t k = 0; k + 2 < n && !continues; ++k)
                continues = HasOwnContinue(parts[k]);
            if (!continues) {
                Structure(level, "do {", head);
                for (size_t k = 0; k + 2 < n; ++k)
                    Render(parts[k], level + 1);
                Test(parts[n - 2], false, level, "} while (");
                out += ";\r\n";
                return;
            }
        }
        Structure(level, "while (true) {", head);
        for (const Region& part : r.children)
            Render(part, level + 1);
        Structure(level, "}", head);
    }

    void Switch(const Region& r, int level)
    {
        const TranslatedInstruction& t = LastOf(r.block);
        const bool packed = Op(g.lastOp(g.blocks[r.block])) == Op::PACKED_SWITCH;
        // Just the head of the plain switch is taken. The cases behind it, which go to labels,
        // give way to the regions written below.
        FirstLine(t, level);  // "switch (<register>) {"
        out += kLineEnd;
        for (const Region& part : r.children)
            for (const Region& piece : part.children) {
                // Labels and code are written in the order they lie, so code that runs on into the
                // next case does so in the text as well. A label region may hold several keys:
                // keys 1 and 2 with isDefault give two case lines and then "default:".
                if (piece.kind != RegionKind::CaseLabel) {
                    Render(piece, level + 2);
                    continue;
                }
                for (const int64_t key : piece.keys) {
                    Row(RowRole::Structure, t.address);
                    Indent(level + 1);
                    out += packed ? "case 0x" : "case ";
                    AppendSignedHex(out, key);
                    out += ":\r\n";
                }
                if (piece.isDefault)
                    Structure(level + 1, "default:", t.address);
            }
        Structure(level, "}", t.address);
    }

    // The finally clauses of the try r, known inside it; returns how many
    // were known before, to forget r's when leaving it.
    size_t OpenFinallies(const Region& r)
    {
        // The handlers work as a stack: the caller resizes back to the count returned here, which
        // drops just what this try added and leaves those of the tries around it.
        const size_t before = finallyHandlers.size();
        if (r.kind == RegionKind::Try)
            for (const CatchClause& c : r.catches)
                if (c.isFinally)
                    finallyHandlers.push_back(c.handler);
        return before;
    }
    // A try whose one clause is a catch-all going to the finally of a try
    // around it: what a compiler makes of a catch clause's body that the
    // finally guards too. It is written as a try whose clause is that finally.
    bool UnderFinally(const Region& r) const
    {
        // Must be asked before the try's own clauses are opened, so that the match can only be
        // with a finally around it.
        return LoneCatchAllByGoto(r)
            && std::find(finallyHandlers.begin(), finallyHandlers.end(), r.catches[0].handler) != finallyHandlers.end();
    }

    void Try(const Region& r, int level)
    {
        const DexModel& model = names.model();
        // Follows the first child down to the first block, whose start becomes the address of the
        // try's opening row. If the way down ends in something else, the row has no address.
        const Region* first = &r;
        while (first->kind != RegionKind::Block && !first->children.empty())
            first = &first->children.front();
        Row(RowRole::TryStart, first->kind == RegionKind::Block ? g.blocks[first->block].start : kNoCodeAddress);
        Indent(level);
        if (UnderFinally(r)) {
            out += "try {    // its finally is the one below\r\n";
            Render(r.children[0], level + 1);
            Row(RowRole::TryEnd, kNoCodeAddress);
            Indent(level);
            out += "}\r\n";
            return;
        }
        const size_t finallies = OpenFinallies(r);
        out += "try {\r\n";
        if (!r.children.empty())
            Render(r.children[0], level + 1);
        // The goto that ends this block is not written, but locals declared with it would be lost
        // if they were not copied here.
        if (r.through >= 0)
            CopyLocals(LastOf(uint32_t(r.through)), level + 1);  // its goto gives way to the catch clauses
        // Child 0 is the guarded body, so a separate unguarded part has an index above 0. It is
        // written inside the braces, and the comment line tells the reader that the clauses do not
        // cover it.
        if (r.unguarded > 0 && size_t(r.unguarded) < r.children.size()) {
            Structure(level + 1, "// not guarded: runs when the body completes");
            Render(r.children[size_t(r.unguarded)], level + 1);
        }
        Row(RowRole::TryEnd, kNoCodeAddress);
        Indent(level);
        out += "}\r\n";
        for (const CatchClause& c : r.catches) {
            Row(RowRole::Catch, kNoCodeAddress);
            Indent(level);
            if (c.kind == EdgeKind::CatchAll && c.isFinally) {
                out += "finally {    // a catch-all that throws again; its code also stands on the normal exit\r\n";
            } else if (c.kind == EdgeKind::CatchAll) {
                out += "catch-all {\r\n";
            } else {
                out += "catch (";
                // The cast turns a negative type into a huge number, so one comparison catches it
                // along with an index past the table. Such a type is written as a bad value and
                // gets no catch row.
                if (uint64_t(c.type) < model.types.size() && rows)
                    catchRows.push_back({uint32_t(rows->size() - 1), uint32_t(c.type)});
                if (uint64_t(c.type) < model.types.size())
                    out += names.TypeName(uint32_t(c.type));
                else
                    AppendBadValue(out, "type index", uint64_t(c.type));
                out += ") {\r\n";
            }
            // A clause with a region is written in place. One without it gets a goto to its
            // handler, the case for which MarkLabels marks the handler's label.
            if (c.body > 0 && size_t(c.body) < r.children.size()) {
                Render(r.children[size_t(c.body)], level + 1);
            } else {
                Row(RowRole::Catch, kNoCodeAddress);
                Indent(level + 1);
                out += "goto ";
                LabelName(c.handler);
                out += ";\r\n";
            }
            Row(RowRole::Catch, kNoCodeAddress);
            Indent(level);
            out += "}\r\n";
        }
        finallyHandlers.resize(finallies);
    }

    void Jump(const Region& r, int level)
    {
        // A jump may stand for a block's closing goto or be needed only by the layout. In the
        // first case a goto is copied from the plain text, and a break or continue keeps the
        // goto's address and extra comment. In the second there is no instruction behind it, and
        // the row says so.
        const bool fromGoto = r.from >= 0 && g.blocks[uint32_t(r.from)].ending == BlockEnd::Goto;
        if (fromGoto && r.jump == JumpKind::Goto) {
            CopyStatement(LastOf(uint32_t(r.from)), level);
            return;
        }
        if (fromGoto) {
            const TranslatedInstruction& t = LastOf(uint32_t(r.from));
            Row(RowRole::Statement, t.address);
            out += ExtraComment(t);
        } else {
            Row(RowRole::Structure, kNoCodeAddress);
        }
        Indent(level);
        if (r.jump == JumpKind::Goto) {
            out += "goto ";
            LabelName(r.block);
            out += ';';
        } else {
            out += JumpWord(r.jump);
        }
        out += kLineEnd;
    }

    const ControlFlowGraph& g;
    const std::string& plain;
    const std::vector<TranslatedInstruction>& insns;
    const std::string& ifNames;
    const Names& names;
    std::string& out;
    std::vector<RowFacts>* rows;
public:
    std::vector<int64_t> plainToOut;                         // per plain row: the row written, -1 when none
    std::vector<int32_t> plainShift;                         // per plain row: how far its text moved right
    struct LabelAt {
        uint32_t row, column, length, target;
        bool definition;
    };
    // Labels inside copied lines are not listed here. They come from the rows recorded for the
    // plain text, and CollectEvents moves them, so no label is reported twice.
    std::vector<LabelAt> labels;                             // label names this writer wrote itself
    std::vector<std::pair<uint32_t, uint32_t>> catchRows;    // rows of typed catch clauses, and their types

private:
    const std::vector<RowFacts>* plainFacts;  // of the plain text's rows, when recorded
    std::vector<size_t> lineStarts;           // of the plain text's rows, then
    std::vector<uint8_t>& labeled;         // per block: whether its label is written; the writer's memory
    std::vector<uint32_t> finallyHandlers;  // handlers of the finally clauses of the tries being written
};

// Whether two instructions are the same code units, and so do the same thing.
// An instruction that points at a payload by a relative offset is never
// taken for another.
bool SameInstruction(ByteView file, const CodeItemHead& code, const FlowInstruction& a, const FlowInstruction& b)
{
    if (a.size != b.size || a.op != b.op || Op(a.op) == Op::FILL_ARRAY_DATA)
        return false;
    // Sizes are in code units of two bytes, so an instruction of 3 units compares 6 bytes. Each
    // offset is tested against the file size before it is subtracted from it, which keeps the
    // unsigned difference from wrapping.
    const uint64_t x = code.fileOffset(a.address), y = code.fileOffset(b.address);
    const uint64_t length = 2 * uint64_t(a.size);
    if (x > file.size || y > file.size || length > file.size - x || length > file.size - y)
        return false;
    return std::equal(file.data + x, file.data + x + length, file.data + y);
}

// How many tries inside r have for their one clause a catch-all going to
// handler by a goto: written as tries whose finally is handler's, they keep no goto.
uint32_t TriesUnderFinally(const Region& r, uint32_t handler)
{
    // Looks at the children at any depth but not at r itself, which is the try that owns the
    // finally.
    uint32_t count = 0;
    for (const Region& child : r.children) {
        if (LoneCatchAllByGoto(child) && child.catches[0].handler == handler)
            ++count;
        count += TriesUnderFinally(child, handler);
    }
    return count;
}

// The catch-all clauses of r and the tries inside it that a compiler made of
// finally: the handler, written in place, is one block that takes the
// exception into a register, runs some instructions and throws that
// register again; the part of the try that runs when its body completes
// ends in a block that runs the very same instructions before it leaves.
// Both copies stay in the text; only the clause is named for what it is.
// Returns how many gotos of catch clauses the finally clauses found take away.
uint32_t MarkFinally(Region& r, const ControlFlowGraph& g, ByteView file, const CodeItemHead& code)
{
    uint32_t folded = 0;
    for (Region& child : r.children)
        folded += MarkFinally(child, g, file, code);
    if (r.kind != RegionKind::Try || r.unguarded <= 0 || size_t(r.unguarded) >= r.children.size())
        return folded;
    // The part that runs on normal completion has to end in a block, and that block has to leave
    // by a goto or a return. One that throws is not a normal exit and is not compared.
    const std::vector<Region>& normal = r.children[size_t(r.unguarded)].children;
    if (normal.empty() || normal.back().kind != RegionKind::Block)
        return folded;
    const BasicBlock& exit = g.blocks[normal.back().block];
    const uint8_t leaves = g.lastOp(exit);
    if (exit.ending != BlockEnd::Goto && !(exit.ending == BlockEnd::Exit && Op(leaves) != Op::THROW))
        return folded;
    for (CatchClause& c : r.catches) {
        if (c.kind != EdgeKind::CatchAll || c.body <= 0 || size_t(c.body) >= r.children.size())
            continue;
        const std::vector<Region>& handler = r.children[size_t(c.body)].children;
        if (handler.size() != 1 || handler[0].kind != RegionKind::Block)
            continue;
        const BasicBlock& b = g.blocks[handler[0].block];
        // Three instructions are the least: take the exception, run one copied instruction, throw
        // again. The exit block needs the copies plus the instruction it leaves by, so a handler
        // of 5 asks for at least 4 there.
        if (b.insnCount < 3 || exit.insnCount < b.insnCount - 1)
            continue;
        const FlowInstruction& caught = g.instructions[b.firstInsn];
        const FlowInstruction& thrown = g.instructions[b.firstInsn + b.insnCount - 1];
        const uint64_t caughtAt = code.fileOffset(caught.address), thrownAt = code.fileOffset(thrown.address);
        // In both move-exception and throw the second byte is the register, so equal bytes mean
        // that what was caught is what is thrown again.
        if (Op(caught.op) != Op::MOVE_EXCEPTION || Op(thrown.op) != Op::THROW || caughtAt + 1 >= file.size
            || thrownAt + 1 >= file.size || file.data[caughtAt + 1] != file.data[thrownAt + 1])
            continue;
        const uint32_t copies = b.insnCount - 2;
        // The copies are the instructions just before the one that leaves. With 3 copies and an
        // exit block of 6 instructions starting at 20, the comparison covers 22 to 24, and 25 is
        // the goto or return.
        const uint32_t from = exit.firstInsn + exit.insnCount - 1 - copies;
        bool same = true;
        for (uint32_t k = 0; k < copies && same; ++k)
            same = SameInstruction(file, code, g.instructions[b.firstInsn + 1 + k], g.instructions[from + k]);
        c.isFinally = same;
        // Once the clause is a finally, inner tries that go to the same handler are written
        // without a clause, so their gotos no longer count as left.
        if (same)
            folded += TriesUnderFinally(r, c.handler);
    }
    return folded;
}

// Whether the translator wrote one piece per instruction of the graph, in order.
bool piecesMatch(const ControlFlowGraph& g, const std::vector<TranslatedInstruction>& insns)
{
    // Renderer finds an instruction's text by its index in the graph, so a missing, extra or
    // shifted piece would put the wrong text into a block. Write keeps the plain body when this
    // fails.
    if (insns.size() != g.instructions.size())
        return false;
    for (size_t k = 0; k < insns.size(); ++k)
        if (insns[k].address != g.instructions[k].address)
            return false;
    return true;
}

} // namespace

// The last recorder is the one Write hands back to the translator after each body, in place of its
// own.
StructuredMethodWriter::StructuredMethodWriter(ByteView file, const Names& names, MethodTranslator& translator,
                                               RowRecorder* restoreRecorder)
    : file(file), names(names), translator(translator), restoreRecorder(restoreRecorder)
{
}

std::string StructuredMethodWriter::MethodLabel(uint32_t classIndex, uint32_t methodIndex) const
{
    // An index out of range leaves its half empty and the dot stays, so a method of an unknown
    // class reads ".name".
    const DexModel& model = names.model();
    std::string text;
    if (classIndex < model.classes.size() && model.classes[classIndex].class_idx < model.types.size())
        text = names.TypeName(model.classes[classIndex].class_idx);
    text += '.';
    if (methodIndex < model.methods.size())
        if (const std::string* name = names.MethodName(methodIndex))
            text += *name;
    return text;
}

void StructuredMethodWriter::Count(Unstructured kind, uint64_t count, uint32_t classIndex, uint32_t methodIndex)
{
    // Returning early for zero keeps a method from being named as the example of a kind it does
    // not have.
    if (count == 0)
        return;
    totals.left[size_t(kind)] += count;
    if (totals.examples[size_t(kind)].empty())
        totals.examples[size_t(kind)] = MethodLabel(classIndex, methodIndex);
}

TranslationResult StructuredMethodWriter::Write(RegisterTable& registers, const CodeItemHead& code,
                                                uint32_t classIndex, uint32_t methodIndex, std::string& out,
                                                std::vector<RowFacts>* rows)
{
    // The events stay in the member after the call, and WriteBody reads them from there, so they
    // hold until the next method is written.
    scratch.clear();
    events.clear();
    if (rows) {
        if (!plainRecorder.recordsRows())
            plainRecorder.SwitchOnRows();
        plainRecorder.StartClass(0);
    }
    // Without rows, code that runs straight through, without a try item,
    // has nothing to arrange: its plain body is written in place, and its
    // instructions are not recorded. Other code's body is written aside.
    const bool straight = !rows && code.tries_size == 0 && CodeIsStraight(file, code);
    instructions.clear();
    ifNames.clear();
    // With rows on, references go to this writer's own recorder, because the rows of the scratch
    // text are not yet those of the output.
    translator.RecordReferencesIn(rows ? &plainRecorder : nullptr);
    translator.RecordInstructionsIn(straight ? nullptr : &instructions, straight ? nullptr : &ifNames);
    const TranslationResult result =
        translator.TranslateMethodBody(registers, code, classIndex, methodIndex, straight ? out : scratch);
    // Both redirections are undone as soon as the body is translated, so later use of the
    // translator does not record into this writer's buffers.
    translator.RecordInstructionsIn(nullptr, nullptr);
    translator.RecordReferencesIn(restoreRecorder);
    ++totals.methods;

    // Damaged, it stays as the plain listing writes it.
    if (straight) {
        // A straight body has already gone to the output, damaged or not. What remains is to count
        // it.
        if (result.damaged == 0)
            ++totals.withoutGoto;
        else
            Count(Unstructured::UnusualCode, 1, classIndex, methodIndex);
        return result;
    }
    // Code without a jump or a try item has nothing to arrange: its
    // structured body is its plain one.
    if (!rows && code.tries_size == 0 && result.damaged == 0 && !instructions.empty()) {
        const auto opAt = [&](uint32_t address) { return file.data[code.fileOffset(address)]; };
        const bool jumps = std::any_of(instructions.begin(), instructions.end(),
                                       [&](const TranslatedInstruction& t) { return IsJumpOpcode(opAt(t.address)); });
        // The last instruction must be one that leaves the method. Code that runs on past its end
        // is not taken for simple and goes through the graph below.
        if (!jumps && IsExitOpcode(opAt(instructions.back().address))) {
            ++totals.withoutGoto;
            out += scratch;
            return result;
        }
    }
    std::vector<RowFacts> plainFacts;
    ClassRows plainRows;
    if (rows) {
        plainRecorder.FinishClass(scratch);
        plainRows = plainRecorder.TakeRows();
        plainFacts = plainRows.rows;
        // Brings the facts to one per line of the scratch text. Lines the recorder said nothing
        // about count as statements without an address.
        plainFacts.resize(size_t(std::count(scratch.begin(), scratch.end(), '\n')),
                          RowFacts{RowRole::Statement, kNoCodeAddress});
    }
    BuildControlFlow(file, code, graph);
    const auto plain = [&] {
        if (rows) {
            // The plain rows will follow those already present, so plain row k becomes row
            // rows->size() + k. The map must be filled before the insert, which changes that size.
            // No shifts are passed, as the text does not move.
            std::vector<int64_t> same(plainFacts.size());
            for (size_t k = 0; k < same.size(); ++k)
                same[k] = int64_t(rows->size() + k);
            rows->insert(rows->end(), plainFacts.begin(), plainFacts.end());
            CollectEvents(same, plainRows, nullptr);
        }
        out += scratch;
        return result;
    };
    if (!graph.ok || result.damaged > 0 || !piecesMatch(graph, instructions)) {
        Count(Unstructured::UnusualCode, 1, classIndex, methodIndex);
        return plain();
    }
    // A block is bare when it writes nothing but the statement of its one instruction. It is the
    // condition Loop also sets, apart from the label, before it takes a block's test into its
    // head.
    bare.assign(graph.blocks.size(), 0);
    for (size_t k = 0; k < graph.blocks.size(); ++k) {
        const TranslatedInstruction& t = instructions[graph.blocks[k].firstInsn];
        bare[k] = graph.blocks[k].insnCount == 1 && t.localsStart == t.statementStart;
    }
    StructuredRegions regions = StructureRegions(graph, &bare);
    // The check comes before anything is written to the output, so a tree that differs from the
    // code can still be dropped for the plain text.
    const std::vector<std::string> differences = CheckStructure(graph, regions.root);
    if (!differences.empty()) {
        ++totals.differences;
        Count(Unstructured::CheckFailed, 1, classIndex, methodIndex);
        if (totals.differenceLines.size() < 20)
            totals.differenceLines.push_back(MethodLabel(classIndex, methodIndex) + ": " + differences.front());
        return plain();
    }
    if (code.tries_size > 0) {
        // Has to happen before the counts below read the number. The minimum keeps the unsigned
        // count from wrapping: with 1 goto left and 2 folded away, 1 is subtracted and 0 remains.
        uint32_t& catchGotos = regions.left[size_t(Unstructured::CatchHandler)];
        catchGotos -= std::min(catchGotos, MarkFinally(regions.root, graph, file, code));
    }
    for (size_t k = 0; k < kUnstructuredKinds; ++k)
        Count(Unstructured(k), regions.left[k], classIndex, methodIndex);
    if (regions.gotosLeft() == 0)
        ++totals.withoutGoto;
    Renderer renderer(graph, scratch, instructions, ifNames, names, out, rows, rows ? &plainFacts : nullptr, labeled);
    if (regions.gotosLeft() > 0)  // every label stands for a goto the structurer counted
        renderer.MarkLabels(regions.root);
    renderer.Render(regions.root, MethodState::kBaseLevel);
    if (rows) {
        // Possible only after Render, which fills the row map and the shifts. The catch rows and
        // labels that follow belong to lines the renderer wrote itself. They are added at the end,
        // so the events are not in row order here.
        CollectEvents(renderer.plainToOut, plainRows, &renderer.plainShift);
        for (const auto& [row, type] : renderer.catchRows)
            events.push_back({row, RowEvent::Kind::Catch, type, 0});
        for (const auto& label : renderer.labels)
            events.push_back({label.row, label.definition ? RowEvent::Kind::LabelDefinition : RowEvent::Kind::Label,
                              label.target, label.column, label.length});
    }
    return result;
}

void StructuredMethodWriter::CollectEvents(const std::vector<int64_t>& plainToOut, const ClassRows& plainRows,
                                           const std::vector<int32_t>* shifts)
{
    // A plain row that was not copied maps to -1, and its events are dropped. That happens to a
    // goto that became a break, for example.
    const auto moved = [&](uint32_t row) { return row < plainToOut.size() ? plainToOut[row] : -1; };
    const RecordedReferences& recorded = *plainRecorder.recorded();
    for (const RowTarget& use : recorded.uses)
        if (const int64_t row = moved(use.row); row >= 0)
            events.push_back({uint32_t(row), RowEvent::Kind::Use, use.target().index, uint32_t(use.target().kind)});
    for (const RowTarget& mention : recorded.mentions)
        if (const int64_t row = moved(mention.row); row >= 0)
            events.push_back(
                {uint32_t(row), RowEvent::Kind::Mention, mention.target().index, uint32_t(mention.target().kind)});
    for (const RowValue& value : recorded.values)
        if (const int64_t row = moved(value.row); row >= 0)
            events.push_back({uint32_t(row), RowEvent::Kind::NamedValue, value.value, 0});
    for (const RowTarget& c : recorded.catches)
        if (const int64_t row = moved(c.row); row >= 0)
            events.push_back({uint32_t(row), RowEvent::Kind::Catch, c.target().index, 0});
    for (const LocalMention& local : plainRows.locals)
        if (const int64_t row = moved(local.row); row >= 0)
            events.push_back({uint32_t(row), RowEvent::Kind::Local, local.reg, local.start});
    for (const LabelMention& label : plainRows.labels) {
        const int64_t row = moved(label.row);
        if (row < 0)
            continue;
        // The column moves with the line's indentation: column 13 with a shift of 4 becomes 17. It
        // is kept from going below 0 when a line moves left.
        const int64_t shift = shifts && label.row < shifts->size() ? (*shifts)[label.row] : 0;
        events.push_back({uint32_t(row), label.definition ? RowEvent::Kind::LabelDefinition : RowEvent::Kind::Label,
                          label.target, uint32_t(std::max<int64_t>(0, int64_t(label.column) + shift)), label.length});
    }
}

TranslationResult StructuredMethodWriter::WriteBody(RegisterTable& registers, const CodeItemHead& code,
                                                    uint32_t classIndex, uint32_t methodIndex, std::string& out,
                                                    RowRecorder* recorder)
{
    // Without a recorder that is on, no rows are asked for, which lets Write take its shorter
    // paths for simple code.
    if (!recorder || !recorder->isOn())
        return Write(registers, code, classIndex, methodIndex, out, nullptr);
    std::vector<RowFacts> rows;
    // The output may already hold other text, and the positions told to the recorder are offsets
    // in all of it, so the walk over the lines begins here.
    const size_t start = out.size();
    const TranslationResult result = Write(registers, code, classIndex, methodIndex, out, &rows);
    // A recorder takes what it is told in the order of the text.
    std::stable_sort(events.begin(), events.end(), [](const RowEvent& x, const RowEvent& y) { return x.row < y.row; });
    size_t at = start;
    size_t next = 0;
    for (uint32_t row = 0; row < rows.size(); ++row) {
        // Row and line advance together, so a line written without a row would set this and all
        // later marks on the wrong text. The row is marked before the events that stand on it are
        // told.
        recorder->Mark(rows[row].role, at, rows[row].address);
        for (; next < events.size() && events[next].row == row; ++next) {
            const RowEvent& e = events[next];
            switch (e.kind) {
            case RowEvent::Kind::Use: recorder->Use({TargetKind(e.extra), e.value}, at); break;
            case RowEvent::Kind::Mention: recorder->Mention({TargetKind(e.extra), e.value}, at); break;
            case RowEvent::Kind::Catch: recorder->Catch(e.value, at); break;
            case RowEvent::Kind::NamedValue: recorder->LoadNamedValue(e.value, at); break;
            case RowEvent::Kind::Local: recorder->StartLocal(e.value, e.extra, at); break;
            case RowEvent::Kind::Label:
            case RowEvent::Kind::LabelDefinition:
                // For labels the extra field holds the column within the line. For uses and
                // mentions it is the target's kind, and for locals their start.
                recorder->MentionLabel(e.value, at + e.extra, e.length,
                                       e.kind == RowEvent::Kind::Label ? LabelMentionKind::Jump
                                                                       : LabelMentionKind::Definition);
                break;
            }
        }
        const size_t lineEnd = out.find('\n', at);
        at = lineEnd == std::string::npos ? out.size() : lineEnd + 1;
    }
    return result;
}

StructuredBody StructuredMethodWriter::RenderBody(RegisterTable& registers, const CodeItemHead& code,
                                                  uint32_t classIndex, uint32_t methodIndex)
{
    StructuredBody body;
    // Tells a structured body from a plain one by the totals. Write adds one method each time, and
    // one to either of these two kinds when it keeps the whole method plain. From 10 - 2 - 1 = 7,
    // a structured method leads to 11 - 2 - 1 = 8, and a plain one to 11 - 3 - 1 = 7, which is not
    // above the value before.
    const uint64_t before = totals.methods - totals.left[size_t(Unstructured::UnusualCode)]
        - totals.left[size_t(Unstructured::CheckFailed)];
    body.translation = Write(registers, code, classIndex, methodIndex, body.text, &body.rows);
    body.structured = totals.methods - totals.left[size_t(Unstructured::UnusualCode)]
        - totals.left[size_t(Unstructured::CheckFailed)] > before;
    return body;
}

} // namespace corvane
