// Builds the region tree of a method from its control-flow graph, in the
// code's own order: no block moves, so each statement keeps its place among
// the others. A loop is a header with its back edges and the blocks between
// them; a condition is an if whose branch skips forward over a region that
// only it enters (with an else when that region ends in a goto past another
// such region); a switch's body runs from its first case to where its cases
// meet. Whatever does not fit keeps a label and a goto, for that jump only.
#pragma once

#include "structure/ControlFlow.h"
#include "structure/Dominators.h"
#include "structure/RegionTree.h"

#include <array>
#include <cstdint>
#include <vector>

namespace corvane {

struct StructuredRegions {
    Region root;  // a Sequence of every block, each once, in address order
    // Gotos left, by why; a catch clause that goes to its handler counts once.
    std::array<uint32_t, kUnstructuredKinds> left{};
    uint32_t gotosLeft() const
    {
        uint32_t total = 0;
        for (const uint32_t n : left)
            total += n;
        return total;
    }
};

// The graph must be ok. Work and nesting are bounded by the graph's size.
// bareBlocks, when given, says per block whether it writes nothing but its
// last instruction's statement, so that its test can join a condition with
// the one before; without it, any block of one instruction can.
StructuredRegions StructureRegions(const ControlFlowGraph& graph, const std::vector<uint8_t>* bareBlocks = nullptr);

} // namespace corvane
