/*
 * Cuts a method's bytecode into basic blocks and joins them with edges for jumps, switch cases,
 * falling through and exception handlers. The builder runs as a chain of steps: decode, read the
 * try items, mark where blocks start, make the blocks, make the edges, and check that no reachable
 * path runs off the end. Later steps index by address without checking, because earlier ones have
 * refused targets that are not instruction starts. Working tables are shared by all builds on one
 * thread, while the result goes into the caller's graph. Small helpers answer opcode questions and
 * put addresses and edges into words.
 */
#include "structure/ControlFlow.h"

#include "base/TextFormat.h"
#include "bytecode/Instruction.h"
#include "bytecode/Payloads.h"

#include <algorithm>

namespace corvane {

namespace {

bool isGoto(Op op) { return op == Op::GOTO || op == Op::GOTO_16 || op == Op::GOTO_32; }
bool isSwitch(Op op) { return op == Op::PACKED_SWITCH || op == Op::SPARSE_SWITCH; }
// Relies on the conditional branches having consecutive opcodes, those comparing two registers
// followed by those comparing one with zero.
bool isIf(Op op) { return uint8_t(op) >= uint8_t(Op::IF_EQ) && uint8_t(op) <= uint8_t(Op::IF_LEZ); }
bool isExit(Op op)
{
    return op == Op::RETURN_VOID || op == Op::RETURN || op == Op::RETURN_WIDE || op == Op::RETURN_OBJECT
        || op == Op::THROW;
}


// What building a graph needs for a while, kept by each thread from one
// method to the next so that its memory is asked for once.
struct BuildScratch {
    // Per code unit: the index of the instruction that starts there, or -1 for operands and
    // payloads.
    std::vector<int32_t> insnAt;
    std::vector<uint8_t> leader;
    // One slot longer than the code, since the last instruction may end exactly at its end.
    std::vector<uint8_t> endsHere;
    // Block k's edges lie from firstEdge[k] up to firstEdge[k + 1]; firstSource cuts up the
    // predecessors in the same way.
    std::vector<uint32_t> firstEdge;
    std::vector<uint32_t> firstSource;
    std::vector<uint32_t> filled;
};

// Builds one graph; each step stops at the first fault and says what it is.
class GraphBuilder {
public:
    GraphBuilder(ByteView file, const CodeItemHead& code, ControlFlowGraph& graph)
        : file(file), code(code), units(file.data + code.offset + 16, code.insns_size), g(graph)
    {
        // Clearing keeps the vectors' memory, so a graph passed in again can be refilled without
        // asking for more. ok stays false until every step has passed.
        g.instructions.clear();
        g.blocks.clear();
        g.edges.clear();
        g.sources.clear();
        g.ok = false;
        g.problem.clear();
    }

    void Build()
    {
        // The order matters: each step reads tables the ones before it have filled and checked.
        // After a failure the graph may still hold what the earlier steps wrote, so ok has to be
        // looked at first.
        if (Decode() && ReadTries() && FindLeaders() && MakeBlocks() && MakeEdges() && CheckReachableEnds())
            g.ok = true;
    }

private:
    bool Fail(std::string why)
    {
        g.problem = std::move(why);
        return false;
    }
    // Takes a signed 64-bit address so that a target before the code or far past it is refused
    // rather than wrapped into range.
    bool IsInstructionStart(int64_t address) const
    {
        return address >= 0 && address < int64_t(units.size()) && insnAt[size_t(address)] >= 0;
    }
    bool MarkLeader(int64_t address, const char* what)
    {
        if (!IsInstructionStart(address))
            return Fail(std::string(what) + " leads to " + CodeAddressText(address) + ", where no instruction starts");
        leader[size_t(address)] = 1;
        return true;
    }

    // The instructions, in the translator's own walk: payloads stepped over.
    bool Decode()
    {
        insnAt.assign(units.size(), -1);
        for (uint32_t a = 0; a < units.size();) {
            const uint16_t unit = units.unit(a);
            // Has to be asked before the opcode is looked up: a payload's first unit has the
            // opcode of a nop in its low byte and would otherwise be walked as one.
            if (IsPayloadHead(unit)) {
                const uint32_t length = PayloadLength(units, a);
                if (length == 0)
                    return Fail("a payload runs past the end of the code at " + CodeAddressText(a));
                a += length;
                continue;
            }
            const uint32_t size = uint32_t(kOpcodeTable[uint8_t(unit)].size);
            // Added in 64 bits so the sum cannot wrap. An instruction of 3 units at address 9
            // would end at 12, too far for code of 10 units.
            if (uint64_t(a) + size > units.size())
                return Fail("an instruction runs past the end of the code at " + CodeAddressText(a));
            insnAt[a] = int32_t(g.instructions.size());
            g.instructions.push_back({a, size, uint8_t(unit)});
            a += size;
        }
        if (g.instructions.empty())
            return Fail("the code holds no instruction");
        return true;
    }

    // Try items that fall on instructions, in order, none overlapping another.
    bool ReadTries()
    {
        if (code.tries_size == 0)
            return true;
        std::optional<TryItems> read = ReadTryItems(file, code);
        if (!read)
            return Fail("the try items cannot be read");
        tries = std::move(*read);
        std::vector<uint8_t>& endsHere = scratch.endsHere;
        endsHere.assign(size_t(units.size()) + 1, 0);
        for (const FlowInstruction& insn : g.instructions)
            endsHere[insn.address + insn.size] = 1;
        uint64_t previousEnd = 0;
        for (const TryItem& t : tries.items) {
            // The end is exclusive: start 4 with 6 units gives 10, which must be where some
            // instruction ends. The test against the code's size has to come before endsHere is
            // read at that place.
            const uint64_t end = uint64_t(t.start_addr) + t.insn_count;
            if (t.insn_count == 0 || !IsInstructionStart(t.start_addr) || end > units.size() || !endsHere[end])
                return Fail("a try item at " + CodeAddressText(t.start_addr) + " does not cover whole instructions");
            // An item may start exactly where the last one ended. MakeBlocks walks items and
            // blocks side by side and needs this order.
            if (t.start_addr < previousEnd)
                return Fail("try items overlap at " + CodeAddressText(t.start_addr));
            previousEnd = end;
        }
        return true;
    }

    // Marks each address where a block must start: the code's beginning, jump targets, whatever
    // follows a jump or an exit, both edges of a try item, and handlers. Every target is checked
    // on the way, which lets MakeEdges look up blocks without asking again.
    bool FindLeaders()
    {
        leader.assign(units.size(), 0);
        // Unit 0 exists, as Decode has refused code without an instruction.
        leader[0] = 1;
        // Several switches may point at one payload, so the cases together can far outnumber the
        // code units. For 100 units the budget is 65536 + 1600 = 67136 cases over the whole
        // method.
        uint64_t caseBudget = 65536 + 16 * uint64_t(units.size());
        for (size_t k = 0; k < g.instructions.size(); ++k) {
            const FlowInstruction& fi = g.instructions[k];
            const Op op = Op(fi.op);
            const bool ends = isGoto(op) || isIf(op) || isSwitch(op) || isExit(op);
            if (ends && k + 1 < g.instructions.size())
                leader[g.instructions[k + 1].address] = 1;
            if (!(isGoto(op) || isIf(op) || isSwitch(op)))
                continue;
            const Instruction insn = DecodeInstruction(units, fi.address);
            if (!isSwitch(op)) {
                // Offsets count from the branch itself, not from the instruction after it: a goto
                // at 12 with offset -8 leads to 4.
                if (!MarkLeader(int64_t(fi.address) + insn.branch, "a branch"))
                    return false;
                continue;
            }
            const PayloadKind kind = op == Op::PACKED_SWITCH ? PayloadKind::PackedSwitch : PayloadKind::SparseSwitch;
            const int64_t p = FindPayload(units, fi.address, insn.branch, kind);
            if (p < 0)
                return Fail("the switch at " + CodeAddressText(fi.address) + " has no payload");
            const SwitchPayload cases(units, uint32_t(p), kind);
            if (cases.size() > caseBudget)
                return Fail("the switches have more cases than the code's size allows");
            caseBudget -= cases.size();
            for (uint32_t i = 0; i < cases.size(); ++i)
                if (!MarkLeader(int64_t(fi.address) + cases.target(i), "a switch case"))
                    return false;
        }
        uint64_t handlerBudget = 65536 + 64 * uint64_t(units.size());
        handlers.resize(tries.items.size());
        for (size_t t = 0; t < tries.items.size(); ++t) {
            const TryItem& item = tries.items[t];
            // With block starts at both edges of the item, a block lies wholly inside it or wholly
            // outside, so one item number per block is enough.
            leader[item.start_addr] = 1;
            // Cannot overflow: ReadTries has checked that the end lies within the code.
            const uint32_t end = item.start_addr + item.insn_count;
            // The first instruction at or after the end starts a block.
            for (uint32_t a = end; a < units.size(); ++a)
                if (insnAt[a] >= 0) {
                    leader[a] = 1;
                    break;
                }
            // Typed handlers are read first and the catch-all after them, as the list stores them.
            // Their edges keep that order, which is also the order in which handlers are tried at
            // run time.
            CatchHandlerReader reader(file, tries.handlersOffset + item.handler_off);
            for (uint32_t i = 0; i < reader.typedCount(); ++i) {
                if (handlerBudget-- == 0)
                    return Fail("the catch handlers are longer than the code's size allows");
                const auto handler = reader.NextTyped();
                if (!handler || !reader.ok())
                    return Fail("a catch handler list cannot be read");
                if (!MarkLeader(handler->address, "a catch handler"))
                    return false;
                // Kept as an address because blocks have no numbers yet; MakeEdges turns it into
                // one.
                handlers[t].push_back({handler->address, EdgeKind::Catch, handler->typeIndex});
            }
            if (reader.hasCatchAll()) {
                const auto address = reader.CatchAllAddress();
                if (!address || !reader.ok())
                    return Fail("a catch handler list cannot be read");
                if (!MarkLeader(*address, "a catch-all handler"))
                    return false;
                handlers[t].push_back({*address, EdgeKind::CatchAll, -1});
            }
        }
        return true;
    }

    bool MakeBlocks()
    {
        g.blockAt.assign(units.size(), -1);
        for (uint32_t k = 0; k < g.instructions.size(); ++k) {
            const FlowInstruction& fi = g.instructions[k];
            // The second test is for code that begins with a payload: its first instruction is
            // then not at address 0 and may carry no mark.
            if (leader[fi.address] || g.blocks.empty()) {
                g.blockAt[fi.address] = int32_t(g.blocks.size());
                BasicBlock& b = g.blocks.emplace_back();
                b.start = fi.address;
                b.firstInsn = k;
            }
            BasicBlock& b = g.blocks.back();
            ++b.insnCount;
            // Moves on with each instruction and ends up just past the last one, leaving out any
            // payload that follows.
            b.end = fi.address + fi.size;
        }
        size_t t = 0;
        for (BasicBlock& b : g.blocks) {
            // Both lists go up by address, so t never has to go back. With items 0 to 4 and 10 to
            // 14, a block at 4 passes the first and gets none, while a block at 10 gets the
            // second.
            while (t < tries.items.size() && uint64_t(tries.items[t].start_addr) + tries.items[t].insn_count <= b.start)
                ++t;
            if (t < tries.items.size() && tries.items[t].start_addr <= b.start)
                b.tryItem = int32_t(t);
        }
        return true;
    }

    // Only for addresses marked as leaders; elsewhere blockAt holds -1, which would turn into a
    // huge block number.
    uint32_t BlockOf(int64_t address) const { return uint32_t(g.blockAt[size_t(address)]); }

    // The block after b, when the code goes on straight after its last instruction.
    int64_t NextBlock(const BasicBlock& b, size_t index) const
    {
        // A payload between two blocks leaves a gap, and running into it is not falling through.
        if (index + 1 < g.blocks.size() && g.blocks[index + 1].start == b.end)
            return int64_t(index + 1);
        return -1;
    }

    // Appends edges block by block, so each block's successors lie together, then groups the
    // sources by target for the predecessors. Within a block the ordinary edges come first and the
    // handlers last.
    bool MakeEdges()
    {
        std::vector<FlowEdge>& edges = g.edges;
        std::vector<uint32_t>& firstEdge = scratch.firstEdge;
        firstEdge.assign(g.blocks.size() + 1, 0);
        for (size_t k = 0; k < g.blocks.size(); ++k) {
            firstEdge[k] = uint32_t(edges.size());
            BasicBlock& b = g.blocks[k];
            const FlowInstruction& last = g.instructions[b.firstInsn + b.insnCount - 1];
            const Op op = Op(last.op);
            const int64_t next = NextBlock(b, k);
            const Instruction insn = DecodeInstruction(units, last.address);
            if (isGoto(op)) {
                b.ending = BlockEnd::Goto;
                edges.push_back({BlockOf(int64_t(last.address) + insn.branch), EdgeKind::Goto, 0});
            } else if (isIf(op)) {
                // Refused even in code that is never reached, unlike a plain block that runs off
                // the end, which is judged later.
                if (next < 0)
                    return Fail("the if at " + CodeAddressText(last.address) + " falls past its code");
                b.ending = BlockEnd::If;
                edges.push_back({BlockOf(int64_t(last.address) + insn.branch), EdgeKind::Taken, 0});
                edges.push_back({uint32_t(next), EdgeKind::NotTaken, 0});
            } else if (isSwitch(op)) {
                if (next < 0)
                    return Fail("the switch at " + CodeAddressText(last.address) + " falls past its code");
                b.ending = BlockEnd::Switch;
                const PayloadKind kind =
                    op == Op::PACKED_SWITCH ? PayloadKind::PackedSwitch : PayloadKind::SparseSwitch;
                // The payload is looked up a second time without a test, since FindLeaders has
                // already failed any switch that has none.
                const SwitchPayload cases(units, uint32_t(FindPayload(units, last.address, insn.branch, kind)), kind);
                // Every case gets its own edge. Two cases with one target therefore list that
                // block twice among the successors, and this block twice among its predecessors.
                for (uint32_t i = 0; i < cases.size(); ++i)
                    edges.push_back(
                        {BlockOf(int64_t(last.address) + cases.target(i)), EdgeKind::Case, cases.key(i)});
                edges.push_back({uint32_t(next), EdgeKind::Default, 0});
            } else if (isExit(op)) {
                b.ending = BlockEnd::Exit;
            } else if (next >= 0) {
                b.ending = BlockEnd::Falls;
                edges.push_back({uint32_t(next), EdgeKind::Falls, 0});
            } else {
                b.ending = BlockEnd::FallsOff;
            }
            // Blocks that end in a return or throw get these edges too, so an exit can still have
            // successors.
            if (b.tryItem >= 0)
                for (const FlowEdge& h : handlers[size_t(b.tryItem)])
                    edges.push_back({BlockOf(h.to), h.kind, h.key});
        }
        firstEdge[g.blocks.size()] = uint32_t(edges.size());
        // Predecessors by counting: how many edges enter each block, then where.
        std::vector<uint32_t>& firstSource = scratch.firstSource;
        // Counts go one place ahead so that adding them up gives starting places. For three blocks
        // with 0, 2 and 1 edges coming in, 0 0 2 1 becomes 0 0 2 3: block 1 owns places 0 and 1,
        // block 2 place 2.
        firstSource.assign(g.blocks.size() + 1, 0);
        for (const FlowEdge& e : edges)
            ++firstSource[e.to + 1];
        for (size_t k = 0; k < g.blocks.size(); ++k)
            firstSource[k + 1] += firstSource[k];
        g.sources.resize(edges.size());
        std::vector<uint32_t>& filled = scratch.filled;
        // A copy that moves forward as places are taken, because firstSource is still needed below
        // to cut the ranges.
        filled.assign(firstSource.begin(), firstSource.end() - 1);
        for (size_t k = 0; k < g.blocks.size(); ++k)
            for (uint32_t e = firstEdge[k]; e < firstEdge[k + 1]; ++e)
                g.sources[filled[edges[e].to]++] = uint32_t(k);
        // Done only now that both arrays have their final size; growing them could move the memory
        // these pointers lead into.
        for (size_t k = 0; k < g.blocks.size(); ++k) {
            g.blocks[k].successors = {edges.data() + firstEdge[k], edges.data() + firstEdge[k + 1]};
            g.blocks[k].predecessors = {g.sources.data() + firstSource[k], g.sources.data() + firstSource[k + 1]};
        }
        return true;
    }

    // Code that runs off its end is wrong only where it can be reached: an
    // alignment nop before a payload is never run.
    bool CheckReachableEnds()
    {
        if (std::none_of(g.blocks.begin(), g.blocks.end(),
                         [](const BasicBlock& b) { return b.ending == BlockEnd::FallsOff; }))
            return true;
        std::vector<uint8_t> seen(g.blocks.size(), 0);
        std::vector<uint32_t> work{0};
        // Marked when put on the list, not when taken off, so each block goes on it once at most
        // and loops in the code come to an end.
        seen[0] = 1;
        while (!work.empty()) {
            const uint32_t k = work.back();
            work.pop_back();
            if (g.blocks[k].ending == BlockEnd::FallsOff)
                return Fail("the code at " + CodeAddressText(g.blocks[k].start) + " runs past its last instruction");
            for (const FlowEdge& e : g.blocks[k].successors)
                if (!seen[e.to]) {
                    seen[e.to] = 1;
                    work.push_back(e.to);
                }
        }
        return true;
    }

    ByteView file;
    const CodeItemHead& code;
    CodeUnits units;
    ControlFlowGraph& g;
    // Two builders must not be at work on one thread at the same time, as they would overwrite
    // each other's tables. Each build is finished within a single call.
    static thread_local BuildScratch scratch;
    std::vector<int32_t>& insnAt = scratch.insnAt;
    std::vector<uint8_t>& leader = scratch.leader;
    TryItems tries;
    std::vector<std::vector<FlowEdge>> handlers;  // per try item; `to` is an address here
};

} // namespace

thread_local BuildScratch GraphBuilder::scratch;

ControlFlowGraph BuildControlFlow(ByteView file, const CodeItemHead& code)
{
    ControlFlowGraph graph;
    GraphBuilder(file, code, graph).Build();
    return graph;
}

// Replaces what the graph held but reuses its memory, which suits a caller going through many
// methods.
void BuildControlFlow(ByteView file, const CodeItemHead& code, ControlFlowGraph& graph)
{
    GraphBuilder(file, code, graph).Build();
}

bool IsJumpOpcode(uint8_t op)
{
    return isGoto(Op(op)) || isIf(Op(op)) || isSwitch(Op(op));
}

bool IsExitOpcode(uint8_t op)
{
    return isExit(Op(op));
}

// Answers with one walk and no graph. True only when there is no jump or payload, each instruction
// fits and the last one is an exit; an exit earlier on does not change the answer, and try items
// are not looked at.
bool CodeIsStraight(ByteView file, const CodeItemHead& code)
{
    const CodeUnits units(file.data + code.offset + 16, code.insns_size);
    uint8_t last = 0;
    for (uint32_t a = 0; a < units.size();) {
        const uint16_t unit = units.unit(a);
        const uint8_t op = uint8_t(unit);
        const uint32_t size = uint32_t(kOpcodeTable[op].size);
        if (IsPayloadHead(unit) || IsJumpOpcode(op) || uint64_t(a) + size > units.size())
            return false;
        last = op;
        a += size;
    }
    return units.size() > 0 && IsExitOpcode(last);
}

// Signed because a bad branch can lead before the code: one at 2 with offset -6 gives -4, which
// the error message has to show.
std::string CodeAddressText(int64_t address)
{
    std::string text = "0x";
    AppendSignedHex(text, address);
    return text;
}

std::string DescribeEdges(const ControlFlowGraph& graph, const std::vector<FlowEdge>& edges)
{
    // Indexed by EdgeKind, so the words must stay in the order of its values.
    static const char* const kWords[] = {"falls", "goto", "taken", "not taken", "case", "default", "catch", "catch-all"};
    std::string text;
    for (const FlowEdge& e : edges) {
        if (!text.empty())
            text += ", ";
        text += kWords[size_t(e.kind)];
        if (e.kind == EdgeKind::Case || e.kind == EdgeKind::Catch)
            text += " " + std::to_string(e.key);
        // An edge's target is a block number, shown as the address where that block starts; a
        // number outside the graph becomes "?".
        text += " " + (e.to < graph.blocks.size() ? CodeAddressText(graph.blocks[e.to].start) : std::string("?"));
    }
    return text.empty() ? "none" : text;
}

} // namespace corvane
