#include "structure/Structurer.h"

#include <algorithm>
#include <optional>

namespace corvane {

const char* UnstructuredName(Unstructured kind)
{
    switch (kind) {
    case Unstructured::Condition: return "condition";
    case Unstructured::Loop: return "loop";
    case Unstructured::IrreducibleLoop: return "irreducible loop";
    case Unstructured::Switch: return "switch";
    case Unstructured::Jump: return "jump";
    case Unstructured::CatchHandler: return "catch handler";
    case Unstructured::Depth: return "depth or work limit";
    case Unstructured::UnusualCode: return "unusual code (whole method)";
    case Unstructured::CheckFailed: return "failed check (whole method)";
    }
    return "?";
}

namespace {

// Deeper than any method a compiler writes; beyond it, gotos.
constexpr int kMaxDepth = 40;
// How many ends a switch's body is tried with.
constexpr uint32_t kSwitchEnds = 256;
// The most tests one condition joins.
constexpr uint32_t kMaxChain = 16;

// What a range of blocks is written inside.
struct Context {
    uint32_t fallOff = 0;           // the block that falling off the range's end leads to
    int64_t breakTarget = -1;       // where break goes: the block after the innermost loop or switch
    int64_t continueTarget = -1;    // the header of the innermost loop
    int64_t loopAt = -1;            // the header of the loop whose body this range is
    int32_t openTry = -1;           // the try item whose body this range is in
};

class Builder {
public:
    Builder(const ControlFlowGraph& graph, const std::vector<uint8_t>* bareBlocks)
        : g(graph), n(uint32_t(graph.blocks.size())), budget(65536 + 64 * uint64_t(graph.blocks.size())),
          bareBlocks(bareBlocks)
    {
        // The normal edges into each block, by counting, then placing.
        static thread_local std::vector<uint32_t> filled;
        firstNormalPred.assign(size_t(n) + 1, 0);
        for (uint32_t k = 0; k < n; ++k)
            for (const FlowEdge& e : g.blocks[k].successors)
                if (e.kind != EdgeKind::Catch && e.kind != EdgeKind::CatchAll)
                    ++firstNormalPred[e.to + 1];
        for (uint32_t k = 0; k < n; ++k)
            firstNormalPred[k + 1] += firstNormalPred[k];
        normalPredList.resize(firstNormalPred[n]);
        filled.assign(firstNormalPred.begin(), firstNormalPred.end() - 1);
        for (uint32_t k = 0; k < n; ++k)
            for (const FlowEdge& e : g.blocks[k].successors)
                if (e.kind != EdgeKind::Catch && e.kind != EdgeKind::CatchAll)
                    normalPredList[filled[e.to]++] = k;
        tryFirst.clear();
        tryEnd.clear();
        for (uint32_t k = 0; k < n; ++k) {
            const int32_t t = g.blocks[k].tryItem;
            if (t < 0)
                continue;
            if (size_t(t) >= tryFirst.size()) {
                tryFirst.resize(size_t(t) + 1, n);
                tryEnd.resize(size_t(t) + 1, 0);
            }
            tryFirst[size_t(t)] = std::min(tryFirst[size_t(t)], k);
            tryEnd[size_t(t)] = std::max(tryEnd[size_t(t)], k + 1);
        }
        placed.assign(n, 0);
    }

    StructuredRegions Build()
    {
        Context top;
        top.fallOff = n;
        result.root = Range(0, n, top, 0);
        return std::move(result);
    }

private:
    // What follows a region that ends before block x: x, or the first block
    // after it not written elsewhere, or where the range falls off to.
    uint32_t after(uint32_t x, uint32_t hi, const Context& ctx) const
    {
        x = NextUnplaced(x, hi);
        return x == hi ? ctx.fallOff : x;
    }
    // Handlers written beside a try that stands before them are skipped where they stand.
    uint32_t NextUnplaced(uint32_t x, uint32_t hi) const
    {
        while (x < hi && placed[x] == kWrittenElsewhere)
            ++x;
        return x;
    }
    int64_t LastUnplaced(uint32_t lo, uint32_t hi) const
    {
        for (uint32_t k = hi; k > lo; --k)
            if (placed[k - 1] != kWrittenElsewhere)
                return k - 1;
        return -1;
    }

    // A block that writes nothing but its last instruction's statement.
    bool bare(uint32_t k) const
    {
        return g.blocks[k].insnCount == 1 && (!bareBlocks || (k < bareBlocks->size() && (*bareBlocks)[k]));
    }

    bool limited(int depth) const { return depth >= kMaxDepth || budget == 0; }

    // Whether every normal edge into blocks [a, b) comes from [lo, hi), or is
    // an edge from [fromLo, fromHi) into `to` (to -1: into any of them).
    bool Enclosed(uint32_t a, uint32_t b, uint32_t lo, uint32_t hi, int64_t fromLo, int64_t fromHi, int64_t to)
    {
        for (uint32_t k = a; k < b; ++k) {
            if (placed[k] == kWrittenElsewhere)
                continue;
            for (const uint32_t p : normalPreds(k)) {
                if (budget == 0)
                    return false;
                --budget;
                if ((p < lo || p >= hi) && !(int64_t(p) >= fromLo && int64_t(p) < fromHi && (to < 0 || int64_t(k) == to)))
                    return false;
            }
        }
        return true;
    }

    // Whether [lo, hi) can stand as one region where ctx holds: no try item
    // starts outside it and ends inside it or the other way round, and when
    // the range lies inside a try item, that try's block is open around it.
    bool TryCompatible(uint32_t lo, uint32_t hi, const Context& ctx) const
    {
        lo = NextUnplaced(lo, hi);
        const int64_t last = LastUnplaced(lo, hi);
        if (last < 0)
            return true;
        const int32_t a = g.blocks[lo].tryItem;
        if (a >= 0) {
            const uint32_t first = tryFirst[size_t(a)], end = tryEnd[size_t(a)];
            if (first < lo && end < hi)
                return false;
            if ((first < lo || end > hi) && ctx.openTry != a)
                return false;
        }
        const int32_t b = g.blocks[size_t(last)].tryItem;
        return b < 0 || b == a || tryEnd[size_t(b)] <= hi;
    }

    // Dominators and loops say why a goto is left; most methods leave none,
    // so they are found only when the first one is.
    const DominatorTree& Dominators()
    {
        if (!dominators) {
            static thread_local DominatorTree tree;
            tree.Build(g);
            dominators = &tree;
            // Targets of edges back into a cycle that do not dominate where
            // they come from: the cycle has another way in.
            irreducibleTarget.assign(n, 0);
            for (uint32_t u = 0; u < n; ++u)
                for (const FlowEdge& e : g.blocks[u].successors)
                    if (dominators->Retreating(u, e.to) && !dominators->Dominates(e.to, u))
                        irreducibleTarget[e.to] = 1;
        }
        return *dominators;
    }

    Region MakeJump(uint32_t target, int32_t from, const Context& ctx, Unstructured reason, int depth)
    {
        Region j;
        j.kind = RegionKind::Jump;
        j.block = target;
        j.from = from;
        if (int64_t(target) == ctx.breakTarget) {
            j.jump = JumpKind::Break;
        } else if (int64_t(target) == ctx.continueTarget) {
            j.jump = JumpKind::Continue;
        } else {
            j.jump = JumpKind::Goto;
            const DominatorTree& dominators = Dominators();
            if (irreducibleTarget[target])
                reason = Unstructured::IrreducibleLoop;
            else if (from >= 0 && dominators.Retreating(uint32_t(from), target))
                reason = Unstructured::Loop;
            else if (limited(depth))
                reason = Unstructured::Depth;
            ++result.left[size_t(reason)];
        }
        return j;
    }

    static Region BlockRegion(uint32_t k)
    {
        Region r;
        r.kind = RegionKind::Block;
        r.block = k;
        return r;
    }

    // The end of the loop headed at i that fits in [i, hi), or -1.
    int64_t LoopEnd(uint32_t i, uint32_t hi, const Context& ctx, int depth)
    {
        int64_t last = -1;
        for (const uint32_t p : normalPreds(i))
            if (p >= i && placed[p] != kWrittenElsewhere)
                last = std::max<int64_t>(last, p);
        if (last < 0 || limited(depth))
            return -1;
        const uint32_t end = uint32_t(last) + 1;
        if (end > hi || !Enclosed(i + 1, end, i, end, -1, -1, -1) || !TryCompatible(i, end, ctx))
            return -1;
        return end;
    }

    Region Range(uint32_t lo, uint32_t hi, const Context& ctx, int depth)
    {
        Region seq;
        seq.children.reserve(std::min<uint32_t>(hi - lo + 1, 8));
        uint32_t i = lo;
        while (i < hi) {
            if (placed[i] == kWrittenElsewhere) {
                ++i;
                continue;
            }
            const BasicBlock& b = g.blocks[i];
            const int64_t loopEnd = ctx.loopAt != int64_t(i) ? LoopEnd(i, hi, ctx, depth) : -1;
            const int32_t t = b.tryItem;
            if (t >= 0 && tryFirst[size_t(t)] == i && ctx.openTry != t && !(loopEnd > int64_t(tryEnd[size_t(t)]))) {
                i = Try(i, uint32_t(t), hi, ctx, depth, seq);
                continue;
            }
            if (loopEnd > 0) {
                const uint32_t end = uint32_t(loopEnd);
                Context c = ctx;
                c.fallOff = i;
                c.breakTarget = after(end, hi, ctx);
                c.continueTarget = i;
                c.loopAt = i;
                Region loop;
                loop.kind = RegionKind::Loop;
                loop.block = i;
                loop.children.push_back(Range(i, end, c, depth + 1));
                seq.children.push_back(std::move(loop));
                i = end;
                continue;
            }
            i = Block(i, hi, ctx, depth, seq);
        }
        return seq;
    }

    // Where the handlers of a try whose body is [first, end) can be written
    // in place: they follow the body one after the other, each only
    // entered by the exception, and the body leaves over them with a goto
    // to where they all end, or it returns. Code that the try item does not
    // cover may stand between the body and its handlers (a compiler's copy
    // of finally): entered only from the body, it runs when the body
    // completes and leaves over the handlers (unguardedEnd: the block after it).
    // Returns where the handlers end, or -1.
    int64_t HandlersEnd(uint32_t first, uint32_t end, uint32_t hi, const Context& ctx, int depth,
                        const std::vector<CatchClause>& catches, std::vector<uint32_t>& starts, int32_t& through,
                        int64_t& unguardedEnd)
    {
        if (limited(depth) || end >= hi || catches.empty())
            return -1;
        for (const CatchClause& c : catches)
            starts.push_back(c.handler);
        std::sort(starts.begin(), starts.end());
        if (std::unique(starts.begin(), starts.end()) != starts.end())
            return -1;
        for (const uint32_t s : starts)
            if (s >= n || placed[s])
                return -1;
        uint32_t leaving = end - 1;
        bool exits = false;  // the way out over the handlers is a return, not a goto
        if (g.blocks[leaving].ending != BlockEnd::Goto) {
            // A goto cannot throw: the try item often stops before the one that leaves.
            const BasicBlock& next = g.blocks[end];
            if (next.insnCount == 1 && next.ending == BlockEnd::Goto && next.tryItem < 0 && end + 1 < hi
                && !placed[end] && Enclosed(end, end + 1, first, end, -1, -1, -1)) {
                leaving = end;
                through = int32_t(end);
            } else if (g.blocks[leaving].ending == BlockEnd::Exit && starts.front() == end) {
                exits = true;
            } else {
                const uint32_t handlers = starts.front();
                if (handlers <= end || handlers >= hi)
                    return -1;
                for (uint32_t k = end; k < handlers; ++k)
                    if (placed[k])
                        return -1;
                // It leaves over the handlers with a goto, as the copy of a
                // finally does; code that returns before the handlers reads
                // better with them written beside the try.
                if (g.blocks[handlers - 1].ending != BlockEnd::Goto
                    || !Enclosed(end, handlers, first, handlers, -1, -1, -1) || !TryCompatible(end, handlers, ctx))
                    return -1;
                leaving = handlers - 1;
                unguardedEnd = handlers;
            }
        }
        if (starts.front() != leaving + 1)
            return -1;
        int64_t joinEnd = -1;
        if (exits) {
            joinEnd = HandlerRegionEnd(starts.back(), hi);
        } else {
            const uint32_t join = g.blocks[leaving].successors[0].to;
            joinEnd = join > starts.back() ? EndAt(join, hi, ctx) : -1;
        }
        if (joinEnd <= int64_t(starts.back()))
            return -1;
        for (size_t k = 0; k < starts.size(); ++k) {
            const uint32_t next = k + 1 < starts.size() ? starts[k + 1] : uint32_t(joinEnd);
            if (!Enclosed(starts[k], next, starts[k], next, -1, -1, -1) || !TryCompatible(starts[k], next, ctx))
                return -1;
        }
        return joinEnd;
    }

    // The end of the handler that starts at block h, before limit: the
    // fewest blocks from h on that only they themselves enter, the last
    // leaving by a goto or a return; -1 when there is none.
    int64_t HandlerRegionEnd(uint32_t h, uint32_t limit)
    {
        uint32_t reach = h;  // the furthest block that a normal edge into the region comes from
        for (uint32_t k = h; k < limit; ++k) {
            if (placed[k])
                return -1;
            for (const uint32_t p : normalPreds(k)) {
                if (budget == 0 || p < h)
                    return -1;
                --budget;
                reach = std::max(reach, p);
            }
            const BlockEnd ending = g.blocks[k].ending;
            if (reach <= k && (ending == BlockEnd::Exit || ending == BlockEnd::Goto))
                return k + 1;
        }
        return -1;
    }

    // The handlers of the try item whose body is [i, te) that stand further
    // on, away from it, written in place: each that only its exceptions
    // enter, skipped where it stands. Handlers shared with a try written
    // before, and clauses sharing a handler, keep their gotos.
    void PlaceFarHandlers(Region& r, uint32_t te, uint32_t hi, const Context& ctx, int depth)
    {
        for (CatchClause& clause : r.catches) {
            const uint32_t h = clause.handler;
            if (limited(depth) || h < te || h >= n || placed[h])
                continue;
            const int64_t end = HandlerRegionEnd(h, n);
            if (end < 0)
                continue;
            // What follows the try, its handler left out: the handler may be
            // the very next block, and its own jumps back to its start are
            // no break out of a loop around the try.
            Context handler = ctx;
            handler.loopAt = -1;
            uint32_t follow = te;
            while (follow < hi && (placed[follow] == kWrittenElsewhere || (follow >= h && follow < uint64_t(end))))
                ++follow;
            handler.fallOff = follow == hi ? ctx.fallOff : follow;
            if (handler.breakTarget >= int64_t(h) && handler.breakTarget < end)
                handler.breakTarget = -1;
            if ((handler.fallOff >= h && handler.fallOff < uint64_t(end)) || !TryCompatible(h, uint32_t(end), handler))
                continue;
            clause.body = int32_t(r.children.size());
            r.children.push_back(Range(h, uint32_t(end), handler, depth + 1));
            std::fill(placed.begin() + h, placed.begin() + end, kWrittenElsewhere);
        }
        for (const CatchClause& clause : r.catches)
            result.left[size_t(Unstructured::CatchHandler)] += clause.body < 0;
    }

    // The try item t that starts at block i: its body, then its handlers in
    // place or its catch clauses' gotos. Returns the block after it.
    uint32_t Try(uint32_t i, uint32_t t, uint32_t hi, const Context& ctx, int depth, Region& seq)
    {
        const uint32_t te = std::min(tryEnd[t], hi);
        Region r;
        r.kind = RegionKind::Try;
        r.block = t;
        for (const FlowEdge& e : g.blocks[i].successors)
            if (e.kind == EdgeKind::Catch || e.kind == EdgeKind::CatchAll)
                r.catches.push_back({e.kind, e.key, e.to, -1});
        std::vector<uint32_t> starts;
        int32_t through = -1;
        int64_t unguardedEnd = -1;
        const int64_t handlersEnd = HandlersEnd(i, te, hi, ctx, depth, r.catches, starts, through, unguardedEnd);
        if (handlersEnd > 0)
            for (const uint32_t s : starts)
                placed[s] = kHandlerInPlace;
        Context c = ctx;
        c.openTry = int32_t(t);
        c.fallOff = through >= 0            ? uint32_t(through)
            : handlersEnd > 0 && unguardedEnd >= 0 ? te
            : handlersEnd > 0                 ? after(uint32_t(handlersEnd), hi, ctx)
                                              : after(te, hi, ctx);
        r.children.push_back(Range(i, te, c, depth + 1));
        r.through = handlersEnd > 0 ? through : -1;
        if (handlersEnd < 0) {
            PlaceFarHandlers(r, te, hi, ctx, depth);
            seq.children.push_back(std::move(r));
            return te;
        }
        Context handler = ctx;
        handler.loopAt = -1;
        handler.fallOff = after(uint32_t(handlersEnd), hi, ctx);
        if (unguardedEnd >= 0) {
            r.unguarded = int32_t(r.children.size());
            r.children.push_back(Range(te, uint32_t(unguardedEnd), handler, depth + 1));
        }
        for (size_t k = 0; k < starts.size(); ++k) {
            const uint32_t next = k + 1 < starts.size() ? starts[k + 1] : uint32_t(handlersEnd);
            for (CatchClause& clause : r.catches)
                if (clause.handler == starts[k])
                    clause.body = int32_t(r.children.size());
            r.children.push_back(Range(starts[k], next, handler, depth + 1));
        }
        seq.children.push_back(std::move(r));
        return uint32_t(handlersEnd);
    }

    // Block i and what ends it; returns the block after what was written.
    uint32_t Block(uint32_t i, uint32_t hi, const Context& ctx, int depth, Region& seq)
    {
        const BasicBlock& b = g.blocks[i];
        const uint32_t natural = after(i + 1, hi, ctx);
        switch (b.ending) {
        case BlockEnd::Exit:
        case BlockEnd::FallsOff:
            seq.children.push_back(BlockRegion(i));
            return i + 1;
        case BlockEnd::Falls:
            seq.children.push_back(BlockRegion(i));
            if (b.successors[0].to != natural)
                seq.children.push_back(MakeJump(b.successors[0].to, -1, ctx, Unstructured::Jump, depth));
            return i + 1;
        case BlockEnd::Goto:
            seq.children.push_back(BlockRegion(i));
            if (b.successors[0].to != natural)
                seq.children.push_back(MakeJump(b.successors[0].to, int32_t(i), ctx, Unstructured::Jump, depth));
            return i + 1;
        case BlockEnd::If:
            seq.children.push_back(BlockRegion(i));
            return If(i, hi, ctx, depth, seq);
        case BlockEnd::Switch:
            seq.children.push_back(BlockRegion(i));
            return Switch(i, hi, ctx, depth, seq);
        }
        return i + 1;
    }

    // Where a region that starts past the current block and runs to target
    // ends inside [.., hi): target itself, or hi when target is where the
    // range falls off to; -1 when target is neither.
    static int64_t EndAt(uint32_t target, uint32_t hi, const Context& ctx)
    {
        if (target < hi)
            return target;
        return target == ctx.fallOff ? int64_t(hi) : -1;
    }

    // Tests that make one condition: blocks i .. i+k-1, each after the first
    // holding its if alone and entered only from the one before; all of
    // them lead to one block when they hold (a chain of ||, the last test
    // turned round) or all to one when they fail (a chain of &&).
    struct Chain {
        uint32_t length = 1;
        bool anyOf = false;
        uint32_t otherwise = 0;  // where the condition leads when it does not hold
    };
    bool Linked(uint32_t j, uint32_t hi, uint32_t i) const
    {
        return j < hi && placed[j] != kWrittenElsewhere && g.blocks[j].ending == BlockEnd::If && g.blocks[j].tryItem == g.blocks[i].tryItem
            && bare(j) && normalPreds(j).size() == 1 && normalPreds(j)[0] == j - 1;
    }
    Chain FindChain(uint32_t i, uint32_t hi) const
    {
        const uint32_t taken = g.blocks[i].successors[0].to;
        Chain chain;
        // &&: every test that holds leaves for the same block.
        uint32_t k = 1;
        while (k < kMaxChain && Linked(i + k, hi, i) && g.blocks[i + k].successors[0].to == taken && taken > i + k + 1)
            ++k;
        if (k > 1) {
            chain.length = k;
            chain.otherwise = taken;
            return chain;
        }
        // ||: every test but the last that holds leads to the block after the chain.
        if (taken < i + 2 || uint64_t(taken) - i > kMaxChain)
            return chain;
        const uint32_t length = taken - i;
        for (uint32_t j = 1; j < length; ++j)
            if (!Linked(i + j, hi, i) || (j + 1 < length && g.blocks[i + j].successors[0].to != taken))
                return chain;
        const uint32_t last = g.blocks[i + length - 1].successors[0].to;
        if (last <= taken)
            return chain;
        chain.length = length;
        chain.anyOf = true;
        chain.otherwise = last;
        return chain;
    }

    uint32_t If(uint32_t i, uint32_t hi, const Context& ctx, int depth, Region& seq)
    {
        if (!limited(depth)) {
            const Chain chain = FindChain(i, hi);
            if (chain.length > 1) {
                if (const int64_t end = StructuredIf(i, chain, hi, ctx, depth, seq); end >= 0)
                    return uint32_t(end);
            }
            Chain single;
            single.otherwise = g.blocks[i].successors[0].to;
            if (const int64_t end = StructuredIf(i, single, hi, ctx, depth, seq); end >= 0)
                return uint32_t(end);
        }
        return IfJump(i, hi, ctx, depth, seq);
    }

    // if (condition) { then } [else { otherwise }] over the chain's tests; -1
    // when the code around them has no such shape.
    int64_t StructuredIf(uint32_t i, const Chain& chain, uint32_t hi, const Context& ctx, int depth, Region& seq)
    {
        const uint32_t f = i + chain.length;
        const uint32_t taken = chain.otherwise;
        const int64_t thenEnd = taken > f ? EndAt(taken, hi, ctx) : -1;
        if (f >= hi || thenEnd <= f)
            return -1;
        Context inner = ctx;
        inner.loopAt = -1;
        Region r;
        r.kind = RegionKind::If;
        r.block = i;
        r.negated = true;
        r.anyOf = chain.anyOf;
        for (uint32_t j = i + 1; j < f; ++j)
            r.chain.push_back(j);
        const uint32_t te = uint32_t(thenEnd);
        // if (condition) { f .. taken-1, ending in goto join } else { taken .. join-1 }
        const int64_t lastAt = LastUnplaced(f, te);
        const uint32_t last = lastAt < 0 ? f : uint32_t(lastAt);
        if (te < hi && lastAt >= int64_t(f) && g.blocks[last].ending == BlockEnd::Goto) {
            const uint32_t join = g.blocks[last].successors[0].to;
            const int64_t elseEnd = join > te ? EndAt(join, hi, ctx) : -1;
            if (elseEnd > te && Enclosed(f, te, f, te, i, f, f)
                && Enclosed(te, uint32_t(elseEnd), te, uint32_t(elseEnd), i, f, te) && TryCompatible(f, te, ctx)
                && TryCompatible(te, uint32_t(elseEnd), ctx)) {
                r.hasElse = true;
                inner.fallOff = after(uint32_t(elseEnd), hi, ctx);
                r.children.reserve(2);
                r.children.push_back(Range(f, te, inner, depth + 1));
                r.children.push_back(Range(te, uint32_t(elseEnd), inner, depth + 1));
                seq.children.push_back(std::move(r));
                return elseEnd;
            }
        }
        // if (condition) { f .. taken-1 }
        if (Enclosed(f, te, f, te, i, f, f) && TryCompatible(f, te, ctx)) {
            inner.fallOff = after(te, hi, ctx);
            r.children.push_back(Range(f, te, inner, depth + 1));
            seq.children.push_back(std::move(r));
            return te;
        }
        return -1;
    }

    uint32_t IfJump(uint32_t i, uint32_t hi, const Context& ctx, int depth, Region& seq)
    {
        const BasicBlock& b = g.blocks[i];
        const uint32_t taken = b.successors[0].to;
        const uint32_t f = i + 1;
        // if (test) jump; and the code after it. When a jump follows for the
        // branch not taken, the taken one needs its own.
        const uint32_t natural = after(f, hi, ctx);
        Region r;
        r.kind = RegionKind::If;
        r.block = i;
        Region then;
        if (taken != natural || f != natural)
            then.children.push_back(MakeJump(taken, int32_t(i), ctx, Unstructured::Condition, depth));
        r.children.push_back(std::move(then));
        seq.children.push_back(std::move(r));
        if (f != natural)
            seq.children.push_back(MakeJump(f, -1, ctx, Unstructured::Jump, depth));
        return f;
    }

    uint32_t Switch(uint32_t i, uint32_t hi, const Context& ctx, int depth, Region& seq)
    {
        const BasicBlock& b = g.blocks[i];
        const uint32_t f = i + 1;
        std::vector<uint32_t> starts{f};
        for (const FlowEdge& e : b.successors)
            if (e.kind == EdgeKind::Case)
                starts.push_back(e.to);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        int64_t best = -1;
        if (f < hi && starts.front() >= f && starts.back() < hi && !limited(depth)) {
            int64_t bestScore = -1;
            const uint32_t lastEnd = std::min<uint64_t>(hi, uint64_t(starts.back()) + kSwitchEnds);
            // The last case may lead to where the switch ends: its label then closes the body.
            for (uint32_t end = std::max(f + 1, starts.back()); end <= lastEnd; ++end) {
                if (end == starts.back() && after(end, hi, ctx) != end)
                    continue;
                if (!Enclosed(f, end, f, end, i, i + 1, -1) || !TryCompatible(f, end, ctx))
                    continue;
                // No try block may run across a case label.
                bool segmentsFit = true;
                for (size_t k = 0; k < starts.size() && segmentsFit && starts[k] < end; ++k) {
                    const uint32_t next = k + 1 < starts.size() ? std::min(starts[k + 1], end) : end;
                    segmentsFit = next <= starts[k] || TryCompatible(starts[k], next, ctx);
                }
                if (!segmentsFit)
                    continue;
                const uint32_t follow = after(end, hi, ctx);
                int64_t score = 0;
                for (uint32_t k = f; k < end; ++k)
                    for (const FlowEdge& e : g.blocks[k].successors)
                        score += e.to == follow && e.kind != EdgeKind::Catch && e.kind != EdgeKind::CatchAll;
                if (score > bestScore) {
                    bestScore = score;
                    best = end;
                }
            }
        }
        if (best < 0) {
            Region r;
            r.kind = RegionKind::SwitchJumps;
            r.block = i;
            seq.children.push_back(std::move(r));
            ++result.left[size_t(limited(depth) ? Unstructured::Depth : Unstructured::Switch)];
            const uint32_t natural = after(f, hi, ctx);
            if (f != natural)
                seq.children.push_back(MakeJump(f, -1, ctx, Unstructured::Jump, depth));
            return f;
        }
        const uint32_t end = uint32_t(best);
        Context c = ctx;
        c.loopAt = -1;
        c.breakTarget = after(end, hi, ctx);
        Region r;
        r.kind = RegionKind::Switch;
        r.block = i;
        Region body;
        for (size_t s = 0; s < starts.size(); ++s) {
            Region label;
            label.kind = RegionKind::CaseLabel;
            label.block = starts[s];
            label.isDefault = starts[s] == f;
            for (const FlowEdge& e : b.successors)
                if (e.kind == EdgeKind::Case && e.to == starts[s])
                    label.keys.push_back(e.key);
            body.children.push_back(std::move(label));
            const uint32_t next = s + 1 < starts.size() ? starts[s + 1] : end;
            Context segment = c;
            segment.fallOff = next < end ? next : c.breakTarget;
            if (starts[s] >= end)
                continue;  // a label that closes the body
            Region part = Range(starts[s], next, segment, depth + 1);
            for (Region& piece : part.children)
                body.children.push_back(std::move(piece));
        }
        r.children.push_back(std::move(body));
        seq.children.push_back(std::move(r));
        return end;
    }

    const ControlFlowGraph& g;
    uint32_t n;
    const DominatorTree* dominators = nullptr;  // the thread's tree, built for this graph once needed
    uint64_t budget;
    const std::vector<uint8_t>* bareBlocks;
    // Kept by each thread from one method to the next, so that their memory is asked for once.
    static thread_local std::vector<uint32_t> firstNormalPred;  // per block, where its normal predecessors start
    static thread_local std::vector<uint32_t> normalPredList;

    Run<uint32_t> normalPreds(uint32_t k) const
    {
        return {normalPredList.data() + firstNormalPred[k], normalPredList.data() + firstNormalPred[k + 1]};
    }
    static thread_local std::vector<uint8_t> irreducibleTarget;
    static thread_local std::vector<uint32_t> tryFirst;  // per try item: its first block
    static thread_local std::vector<uint32_t> tryEnd;    // and the block after its last
    // Per block: 0, or written beside its try away from where it stands (a
    // handler's blocks, skipped where they stand), or the start of a handler
    // written in place, which no other try may take for its own.
    static constexpr uint8_t kWrittenElsewhere = 1;
    static constexpr uint8_t kHandlerInPlace = 2;
    static thread_local std::vector<uint8_t> placed;
    StructuredRegions result;
};

thread_local std::vector<uint32_t> Builder::firstNormalPred;
thread_local std::vector<uint32_t> Builder::normalPredList;
thread_local std::vector<uint8_t> Builder::irreducibleTarget;
thread_local std::vector<uint32_t> Builder::tryFirst;
thread_local std::vector<uint32_t> Builder::tryEnd;
thread_local std::vector<uint8_t> Builder::placed;

} // namespace

StructuredRegions StructureRegions(const ControlFlowGraph& graph, const std::vector<uint8_t>* bareBlocks)
{
    return Builder(graph, bareBlocks).Build();
}

} // namespace corvane
