/*
 * Checks a region tree by flattening it into a linear program of steps and comparing the edges
 * this program implies with the control-flow graph's own. Compile walks the regions and emits
 * blocks, tests, switches, jumps and labels; PlaceLabels then finds where the labels stand, and
 * Reach follows labels and jumps from a position to the next block. CompareEdges rebuilds each
 * block's successors from those answers. CheckStructure runs these steps in that order on one
 * Compiler per thread, and returns before comparing edges once it has reported a malformed tree or
 * a block that does not stand exactly once.
 */
#include "structure/StructureChecker.h"


#include <algorithm>
#include <tuple>

namespace corvane {

namespace {

// Cond and Switch belong to the Block step directly before them; Reach passes through Label and
// Jump and stops at the others.
enum class Op : uint8_t { Block, Cond, Switch, Jump, Label };

struct Step {
    Op op;
    uint32_t a = 0;  // Block, Cond, Switch: the block; Jump, Label: the label
    uint32_t taken = 0;     // Cond: label
    uint32_t notTaken = 0;  // Cond: label; Switch: the default's label
    // An index into caseStarts and caseEnds, whose pair bounds the switch's range in caseLabels.
    uint32_t cases = 0;     // Switch: where its cases start in caseLabels
};

// All three lie above any block index, so CompareEdges rejects them with the single test to >= n.
// kNone also marks an unplaced label, a missing break or continue target, and a position Reach has
// not answered yet.
constexpr uint32_t kNone = ~0u;
constexpr uint32_t kEnd = ~0u - 1;    // the program's end was reached
constexpr uint32_t kWrong = ~0u - 2;  // a test, a loop of jumps, a label nowhere

// Orders by all three fields, so two lists holding the same edges, duplicates included, sort into
// the same sequence.
bool edgeLess(const FlowEdge& x, const FlowEdge& y)
{
    return std::tie(x.kind, x.key, x.to) < std::tie(y.kind, y.key, y.to);
}

// Kept by each thread from one method to the next, so that the memory of
// its program and tables is asked for once.
class Compiler {
public:
    // Must run first: until then g_ and tryOf still point into the previous call's graph and tree.
    // labelAt, reached, have, want and path are left alone because each is refilled before it is
    // used.
    void Reset(const ControlFlowGraph& graph)
    {
        g_ = &graph;
        n = uint32_t(graph.blocks.size());
        // With 5 blocks, label 3 is block 3's and the first NewLabel gives 5. Gotos, case edges
        // and handlers rely on a block's index being its label.
        labelCount = n;  // labels 0 .. n-1 stand before their blocks
        program.clear();
        caseLabels.clear();
        caseStarts.clear();
        caseEnds.clear();
        problems.clear();
        tryOf.assign(n, nullptr);
        seen.assign(n, 0);
    }

    // What the enclosing regions mean for the code inside them. A region that changes it works on
    // a copy, so the outer targets hold again once it is done.
    struct Frame {
        uint32_t breakLabel = kNone;
        uint32_t continueLabel = kNone;
        const Region* tryRegion = nullptr;
    };

    // Recurses into children, so stack depth follows the nesting. Falling off a region is simply
    // running on to the step emitted after it. A malformed region records a problem and returns,
    // which leaves the program incomplete.
    void Compile(const Region& r, const Frame& frame)
    {
        switch (r.kind) {
        case RegionKind::Sequence:
            for (const Region& part : r.children)
                Compile(part, frame);
            return;
        case RegionKind::Block:
            if (r.block >= n) {
                Problem("a block index past the graph");
                return;
            }
            ++seen[r.block];
            // Only the innermost try is kept, so its clauses alone must account for the block's
            // exceptional edges.
            tryOf[r.block] = frame.tryRegion;
            Emit({Op::Label, r.block});
            // If the block ends in a test, the If or switch must come next in the tree:
            // CompareEdges looks for the test only in the very next step.
            Emit({Op::Block, r.block});
            return;
        case RegionKind::If: {
            const uint32_t thenLabel = NewLabel(), elseLabel = NewLabel(), endLabel = NewLabel();
            // Without an else part the other outcome skips past the whole if, and elseLabel is
            // never placed.
            const uint32_t otherwise = r.hasElse ? elseLabel : endLabel;
            if (r.chain.empty()) {
                Step test{Op::Cond, r.block};
                test.taken = r.negated ? otherwise : thenLabel;
                test.notTaken = r.negated ? thenLabel : otherwise;
                Emit(test);
            } else {
                // Each test, then the block of the next one with its label.
                for (size_t k = 0; k <= r.chain.size(); ++k) {
                    const uint32_t block = k == 0 ? r.block : r.chain[k - 1];
                    const bool lastTest = k == r.chain.size();
                    if (k > 0) {
                        if (block >= n) {
                            Problem("a test's block past the graph");
                            return;
                        }
                        // No Block region stands for a chained block, so it is counted, given its
                        // try and emitted here.
                        ++seen[block];
                        tryOf[block] = frame.tryRegion;
                        Emit({Op::Label, block});
                        Emit({Op::Block, block});
                    }
                    // The next test's block index serves as its label. For tests A and B under &&,
                    // A goes to otherwise when taken and to B when not; under ||, A goes to then
                    // when taken and to B when not. Either way B, the last, goes to otherwise when
                    // taken and to then when not.
                    const uint32_t next = lastTest ? thenLabel : r.chain[k];
                    Step test{Op::Cond, block};
                    if (!r.anyOf) {
                        test.taken = otherwise;
                        test.notTaken = next;
                    } else {
                        test.taken = lastTest ? otherwise : thenLabel;
                        test.notTaken = next;
                    }
                    Emit(test);
                }
            }
            Emit({Op::Label, thenLabel});
            if (!r.children.empty())
                Compile(r.children[0], frame);
            if (r.hasElse) {
                // Keeps the then part from running on into the else part.
                Emit({Op::Jump, endLabel});
                Emit({Op::Label, elseLabel});
                if (r.children.size() > 1)
                    Compile(r.children[1], frame);
            }
            Emit({Op::Label, endLabel});
            return;
        }
        case RegionKind::Loop: {
            const uint32_t head = NewLabel(), end = NewLabel();
            Emit({Op::Label, head});
            Frame inner = frame;
            inner.breakLabel = end;
            inner.continueLabel = head;
            for (const Region& part : r.children)
                Compile(part, inner);
            // An empty body leaves just a label and a jump back to it, a circle for which Reach
            // answers kWrong.
            Emit({Op::Jump, head});
            Emit({Op::Label, end});
            return;
        }
        case RegionKind::Switch: {
            const uint32_t end = NewLabel();
            Step s{Op::Switch, r.block};
            // Stands unless a default label in the body replaces it below.
            s.notTaken = end;
            // Each case label of the body gets a label of its own, numbered
            // in the order the body lists them.
            const size_t first = caseLabels.size();
            // Nothing else takes labels during the first pass, so the case labels are consecutive:
            // from 6, three of them are 6, 7 and 8. The second pass can then count them off again,
            // though nested regions take later numbers in between.
            const uint32_t firstLabel = labelCount;
            for (const Region& part : r.children)
                for (const Region& piece : part.children)
                    if (piece.kind == RegionKind::CaseLabel) {
                        const uint32_t label = NewLabel();
                        for (const int64_t key : piece.keys)
                            caseLabels.push_back({key, label});
                        if (piece.isDefault)
                            s.notTaken = label;
                    }
            // Emitted before the body, so that it directly follows its block and its range in
            // caseLabels is closed before a nested switch adds entries.
            EmitSwitch(s, first);
            Frame inner = frame;
            // continueLabel stays as it was, so a continue in here still goes to the loop around
            // the switch.
            inner.breakLabel = end;
            uint32_t nextLabel = firstLabel;
            for (const Region& part : r.children)
                for (const Region& piece : part.children) {
                    if (piece.kind == RegionKind::CaseLabel)
                        Emit({Op::Label, nextLabel++});
                    else
                        Compile(piece, inner);
                }
            Emit({Op::Label, end});
            return;
        }
        case RegionKind::SwitchJumps: {
            const uint32_t next = NewLabel();
            Step s{Op::Switch, r.block};
            s.notTaken = next;
            const size_t first = caseLabels.size();
            // The region lists no cases of its own, so they come from the graph: a case leading to
            // block 7 uses label 7.
            if (r.block < n)
                for (const FlowEdge& e : g_->blocks[r.block].successors)
                    if (e.kind == EdgeKind::Case)
                        caseLabels.push_back({e.key, e.to});
            EmitSwitch(s, first);
            Emit({Op::Label, next});
            return;
        }
        case RegionKind::CaseLabel:
            Problem("a case label outside a switch's body");
            return;
        case RegionKind::Try: {
            Frame inner = frame;
            // tryOf keeps this address until CompareEdges reads the clauses, so the tree must stay
            // in place for the whole check.
            inner.tryRegion = &r;
            if (!r.children.empty())
                Compile(r.children[0], inner);
            if (r.through >= 0) {
                // A local region will do, as only its block index is kept, never its address. It
                // gets frame, not inner, because this try does not cover it.
                Region through;
                through.kind = RegionKind::Block;
                through.block = uint32_t(r.through);
                Compile(through, frame);
            }
            // Child 0 is the body, so 0 can mean that there is no unguarded part.
            const size_t unguarded = r.unguarded > 0 ? size_t(r.unguarded) : 0;
            if (unguarded > 0) {
                if (unguarded >= r.children.size()) {
                    Problem("a try's unguarded part past its children");
                    return;
                }
                Compile(r.children[unguarded], frame);
            }
            if (r.children.size() < 2)
                return;
            // Handlers written in place: each entered only by its exception.
            const uint32_t end = NewLabel();
            for (size_t k = 1; k < r.children.size(); ++k) {
                if (k == unguarded)
                    continue;
                // A body with handlers H1 and H2 becomes: body, jump end, H1, jump end, H2, end.
                // Neither the body nor H1 runs on into the next handler; a handler is entered by
                // its block's label.
                Emit({Op::Jump, end});
                Compile(r.children[k], frame);
            }
            Emit({Op::Label, end});
            return;
        }
        case RegionKind::Jump:
            switch (r.jump) {
            case JumpKind::Break:
                if (frame.breakLabel == kNone)
                    Problem("a break outside a loop or switch");
                else
                    Emit({Op::Jump, frame.breakLabel});
                return;
            case JumpKind::Continue:
                if (frame.continueLabel == kNone)
                    Problem("a continue outside a loop");
                else
                    Emit({Op::Jump, frame.continueLabel});
                return;
            case JumpKind::Goto:
                if (r.block >= n)
                    Problem("a goto to a block past the graph");
                else
                    Emit({Op::Jump, r.block});
                return;
            }
            return;
        }
    }

    // Where each label stands; a label placed twice is a fault.
    void PlaceLabels()
    {
        // Sized after Compile, which hands out the labels. A label left at kNone is no fault in
        // itself; it matters only when something leads to it.
        labelAt.assign(labelCount, kNone);
        for (uint32_t p = 0; p < program.size(); ++p)
            if (program[p].op == Op::Label) {
                if (labelAt[program[p].a] != kNone)
                    Problem("a label placed twice");
                labelAt[program[p].a] = p;
            }
    }

    // The block that control reaches from position p on: past labels, along jumps.
    uint32_t Reach(uint32_t p)
    {
        path.clear();
        uint32_t found = kWrong;
        // A walk without repeats visits at most program.size() positions and needs one more round
        // to see the end. Using up the rounds therefore means jumps in a circle, and found stays
        // kWrong.
        for (size_t steps = 0; steps <= program.size(); ++steps) {
            if (p >= program.size()) {
                found = kEnd;
                break;
            }
            if (reached[p] != kNone) {
                found = reached[p];
                break;
            }
            const Step& s = program[p];
            path.push_back(p);
            if (s.op == Op::Block) {
                found = s.a;
                break;
            }
            if (s.op == Op::Label) {
                ++p;
            } else if (s.op == Op::Jump) {
                if (labelAt[s.a] == kNone)
                    break;
                p = labelAt[s.a];
            } else {
                break;  // a test reached without its block
            }
        }
        // Everything on the path leads to the same place. kWrong is stored too, and since it
        // differs from kNone it is not searched for again.
        for (const uint32_t q : path)
            reached[q] = found;
        return found;
    }
    uint32_t ReachLabel(uint32_t label) { return label < labelAt.size() && labelAt[label] != kNone ? Reach(labelAt[label]) : kWrong; }

    // Each block's edges as the program has them, held against the graph's
    // block by block: a line for each block whose edges differ.
    // Reach must have been made ready for this program.
    void CompareEdges(std::vector<std::string>& faults, size_t maxReports)
    {
        for (uint32_t p = 0; p < program.size(); ++p) {
            const Step& s = program[p];
            if (s.op != Op::Block)
                continue;
            const uint32_t b = s.a;
            bool wrong = false;
            have.clear();
            const auto add = [&](uint32_t to, EdgeKind kind, int64_t key) {
                if (to >= n)
                    wrong = true;
                else
                    have.push_back({to, kind, key});
            };
            const BasicBlock& block = g_->blocks[b];
            const Step* next = p + 1 < program.size() ? &program[p + 1] : nullptr;
            switch (block.ending) {
            case BlockEnd::Exit:
            // Control does not go on from here, so the step that follows is ignored and only catch
            // edges can be added.
            case BlockEnd::FallsOff:
                break;
            case BlockEnd::Falls:
            case BlockEnd::Goto:
                // A goto has no step of its own; control only has to arrive at its target, by
                // falling or through a Jump. After the last step Reach gives kEnd, which counts as
                // wrong.
                add(Reach(p + 1), block.ending == BlockEnd::Falls ? EdgeKind::Falls : EdgeKind::Goto, 0);
                break;
            case BlockEnd::If:
                if (!next || next->op != Op::Cond || next->a != b) {
                    wrong = true;
                    break;
                }
                add(ReachLabel(next->taken), EdgeKind::Taken, 0);
                add(ReachLabel(next->notTaken), EdgeKind::NotTaken, 0);
                break;
            case BlockEnd::Switch:
                if (!next || next->op != Op::Switch || next->a != b) {
                    wrong = true;
                    break;
                }
                // Keys sharing a label still give an edge each: keys 1 and 2 on a label before
                // block 4 make two Case edges to 4.
                for (uint32_t c = caseStarts[next->cases]; c < caseEnds[next->cases]; ++c)
                    add(ReachLabel(caseLabels[c].second), EdgeKind::Case, caseLabels[c].first);
                add(ReachLabel(next->notTaken), EdgeKind::Default, 0);
                break;
            }
            // Added after the normal edges and in clause order, since lists are compared position
            // by position unless the block ends in a switch.
            if (const Region* t = tryOf[b])
                for (const CatchClause& c : t->catches)
                    add(ReachLabel(c.handler), c.kind, c.type);
            if (faults.size() >= maxReports)
                continue;
            if (wrong) {
                faults.push_back("block at " + CodeAddressText(block.start) + ": its test is missing, or a jump from it leads nowhere");
                continue;
            }
            // Edges come in the graph's order but for a switch's cases, which
            // its body lists by where they lead.
            const auto sameEdge = [](const FlowEdge& x, const FlowEdge& y) {
                return x.kind == y.kind && x.key == y.key && x.to == y.to;
            };
            bool same;
            if (block.ending == BlockEnd::Switch) {
                want.assign(block.successors.begin(), block.successors.end());
                std::sort(want.begin(), want.end(), edgeLess);
                std::sort(have.begin(), have.end(), edgeLess);
                // The sizes are compared first, so std::equal cannot read past the end of have.
                same = want.size() == have.size() && std::equal(want.begin(), want.end(), have.begin(), sameEdge);
            } else {
                same = block.successors.size() == have.size()
                    && std::equal(block.successors.begin(), block.successors.end(), have.begin(), sameEdge);
            }
            if (!same) {
                // For a switch, want already holds the sorted copy, so the message lists both
                // sides in the same order.
                if (block.ending != BlockEnd::Switch)
                    want.assign(block.successors.begin(), block.successors.end());
                faults.push_back("block at " + CodeAddressText(block.start) + ": the code has " + DescribeEdges(*g_, want)
                                 + "; the structure has " + DescribeEdges(*g_, have));
            }
        }
    }

    void Problem(const char* what)
    {
        if (problems.size() < 4)
            problems.push_back(what);
    }

    const ControlFlowGraph* g_ = nullptr;
    uint32_t n = 0;
    uint32_t labelCount = 0;
    std::vector<uint32_t> path;
    std::vector<FlowEdge> have;
    std::vector<FlowEdge> want;
    std::vector<Step> program;
    std::vector<std::pair<int64_t, uint32_t>> caseLabels;  // key, label
    std::vector<uint32_t> caseStarts;
    std::vector<uint32_t> caseEnds;
    // Position in program by label number.
    std::vector<uint32_t> labelAt;
    // Reach's answers by position in program.
    std::vector<uint32_t> reached;
    // By block, null outside any try; points into the caller's tree.
    std::vector<const Region*> tryOf;
    std::vector<uint32_t> seen;
    std::vector<std::string> problems;

private:
    uint32_t NewLabel() { return labelCount++; }
    void Emit(const Step& s) { program.push_back(s); }
    // A switch whose case labels are those added from first on.
    void EmitSwitch(Step s, size_t first)
    {
        caseStarts.push_back(uint32_t(first));
        caseEnds.push_back(uint32_t(caseLabels.size()));
        s.cases = uint32_t(caseEnds.size() - 1);
        Emit(s);
    }
};


} // namespace

// Returns at most maxReports lines. With maxReports above 0, an empty result means that each block
// stands once and has the graph's edges.
std::vector<std::string> CheckStructure(const ControlFlowGraph& graph, const Region& root, size_t maxReports)
{
    std::vector<std::string> differences;
    const auto report = [&](std::string line) {
        if (differences.size() < maxReports)
            differences.push_back(std::move(line));
    };
    if (!graph.ok || graph.blocks.empty()) {
        report("the code has no graph to check against");
        return differences;
    }
    static thread_local Compiler c;
    c.Reset(graph);
    c.Compile(root, {});
    c.PlaceLabels();
    for (const std::string& p : c.problems)
        report(p);
    const uint32_t n = uint32_t(graph.blocks.size());
    // Blocks that nothing leads to are required as well; one left out is reported as standing 0
    // times.
    for (uint32_t b = 0; b < n; ++b)
        if (c.seen[b] != 1)
            report("block at " + CodeAddressText(graph.blocks[b].start) + " stands " + std::to_string(c.seen[b])
                   + " times");
    if (!differences.empty())
        return differences;
    // The program must be complete by now, as Reach needs one slot for each position.
    c.reached.assign(c.program.size(), kNone);
    // Block 0 is the entry. CompareEdges looks only at edges leaving blocks, so it would not
    // notice a structure that begins with a jump to block 3.
    if (c.Reach(0) != 0)
        report("the structure does not start with the code's first block");
    std::vector<std::string> faults;
    c.CompareEdges(faults, maxReports);
    for (std::string& fault : faults)
        report(std::move(fault));
    return differences;
}

} // namespace corvane
