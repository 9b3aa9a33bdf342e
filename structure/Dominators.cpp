#include "structure/Dominators.h"

#include <algorithm>

namespace corvane {

namespace {

// What building a tree needs for a while, kept by each thread from one
// graph to the next so that its memory is asked for once.
struct TreeScratch {
    std::vector<uint32_t> rpo;
    std::vector<uint8_t> seen;
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    std::vector<uint32_t> firstChild;
    std::vector<uint32_t> children;
    std::vector<uint32_t> filled;
};
thread_local TreeScratch scratch;

// Reverse postorder of the blocks reachable from the entry, by an explicit stack.
const std::vector<uint32_t>& reversePostorder(const ControlFlowGraph& graph, std::vector<uint32_t>& pre,
                                              std::vector<uint32_t>& postStamp)
{
    const size_t n = graph.blocks.size();
    std::vector<uint32_t>& post = scratch.rpo;
    post.clear();
    std::vector<uint8_t>& seen = scratch.seen;
    seen.assign(n, 0);
    std::vector<std::pair<uint32_t, uint32_t>>& stack = scratch.stack;  // block, next successor to visit
    stack.clear();
    if (n == 0)
        return post;
    uint32_t clock = 0;
    stack.push_back({0, 0});
    seen[0] = 1;
    pre[0] = clock++;
    while (!stack.empty()) {
        auto& [block, next] = stack.back();
        const Run<FlowEdge> succ = graph.blocks[block].successors;
        if (next < succ.size()) {
            const uint32_t to = succ[next++].to;
            if (!seen[to]) {
                seen[to] = 1;
                pre[to] = clock++;
                stack.push_back({to, 0});
            }
            continue;
        }
        postStamp[block] = clock++;
        post.push_back(block);
        stack.pop_back();
    }
    std::reverse(post.begin(), post.end());
    return post;
}

} // namespace

void DominatorTree::Build(const ControlFlowGraph& graph)
{
    const size_t n = graph.blocks.size();
    immediate.assign(n, -1);
    order.assign(n, -1);
    enter.assign(n, 0);
    leave.assign(n, 0);
    dfsEnter.assign(n, 0);
    dfsLeave.assign(n, 0);
    const std::vector<uint32_t>& rpo = reversePostorder(graph, dfsEnter, dfsLeave);
    for (size_t k = 0; k < rpo.size(); ++k)
        order[rpo[k]] = int32_t(k);
    if (rpo.empty())
        return;
    immediate[0] = 0;
    const auto intersect = [this](int32_t a, int32_t b) {
        while (a != b) {
            while (order[size_t(a)] > order[size_t(b)])
                a = immediate[size_t(a)];
            while (order[size_t(b)] > order[size_t(a)])
                b = immediate[size_t(b)];
        }
        return a;
    };
    // Compilers' code settles in a few rounds; a file made to need thousands
    // stops at a bound, its dominators then only approximate (they name
    // loops in reports, and decide nothing that is written).
    constexpr int kMaxRounds = 256;
    bool changed = true;
    for (int round = 0; changed && round < kMaxRounds; ++round) {
        changed = false;
        for (size_t k = 1; k < rpo.size(); ++k) {
            const uint32_t b = rpo[k];
            int32_t chosen = -1;
            for (const uint32_t p : graph.blocks[b].predecessors) {
                if (immediate[p] < 0)
                    continue;
                chosen = chosen < 0 ? int32_t(p) : intersect(int32_t(p), chosen);
            }
            if (chosen >= 0 && immediate[b] != chosen) {
                immediate[b] = chosen;
                changed = true;
            }
        }
    }
    // Stamps of a walk over the dominator tree, for constant-time queries.
    // Each block's children stand together in one array, in reverse postorder.
    std::vector<uint32_t>& firstChild = scratch.firstChild;
    firstChild.assign(n + 1, 0);
    for (const uint32_t b : rpo)
        if (b != 0)
            ++firstChild[size_t(immediate[b]) + 1];
    for (size_t k = 0; k < n; ++k)
        firstChild[k + 1] += firstChild[k];
    std::vector<uint32_t>& children = scratch.children;
    children.resize(firstChild[n]);
    {
        std::vector<uint32_t>& filled = scratch.filled;
        filled.assign(firstChild.begin(), firstChild.end() - 1);
        for (const uint32_t b : rpo)
            if (b != 0)
                children[filled[size_t(immediate[b])]++] = b;
    }
    uint32_t clock = 0;
    std::vector<std::pair<uint32_t, uint32_t>>& stack = scratch.stack;
    stack.assign(1, {0, 0});
    enter[0] = clock++;
    while (!stack.empty()) {
        auto& [block, next] = stack.back();
        if (next < firstChild[block + 1] - firstChild[block]) {
            const uint32_t child = children[firstChild[block] + next++];
            enter[child] = clock++;
            stack.push_back({child, 0});
            continue;
        }
        leave[block] = clock++;
        stack.pop_back();
    }
}

} // namespace corvane
