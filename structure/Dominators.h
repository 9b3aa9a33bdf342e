// Dominators of a control-flow graph: the iterative algorithm of Cooper,
// Harvey and Kennedy over the reverse postorder, and the depth-first walk's
// stamps that tell an edge back into a cycle (irreducible flow enters a cycle
// by such an edge to a block that does not dominate its source). Nothing
// recurses.
#pragma once

#include "structure/ControlFlow.h"

#include <cstdint>
#include <vector>

namespace corvane {

class DominatorTree {
public:
    DominatorTree() = default;
    explicit DominatorTree(const ControlFlowGraph& graph) { Build(graph); }
    // The tree of another graph, in the memory of this one.
    void Build(const ControlFlowGraph& graph);

    bool reachable(uint32_t block) const { return order[block] >= 0; }
    // The immediate dominator; the entry's is itself, an unreachable block's -1.
    int32_t idom(uint32_t block) const { return immediate[block]; }
    // Whether every path from the entry to b passes a (a block dominates itself).
    bool Dominates(uint32_t a, uint32_t b) const
    {
        return reachable(a) && reachable(b) && enter[a] <= enter[b] && leave[b] <= leave[a];
    }
    // Whether the edge u -> h goes back to a block the depth-first walk was
    // still inside: u itself, or one it came through to reach u.
    bool Retreating(uint32_t u, uint32_t h) const
    {
        return reachable(u) && reachable(h) && dfsEnter[h] <= dfsEnter[u] && dfsLeave[u] <= dfsLeave[h];
    }
    // Reverse postorder number of a reachable block, -1 otherwise.
    int32_t orderOf(uint32_t block) const { return order[block]; }

private:
    std::vector<int32_t> immediate;
    std::vector<int32_t> order;
    std::vector<uint32_t> enter;  // dominator tree preorder and postorder stamps
    std::vector<uint32_t> leave;
    std::vector<uint32_t> dfsEnter;  // stamps of the depth-first walk over the graph
    std::vector<uint32_t> dfsLeave;
};

} // namespace corvane
