// Checks a region tree against the control-flow graph it was built from:
// the tree is compiled into a flat program of blocks, tests, jumps and
// labels by the meaning each region has (RegionTree.h), the edges of that
// program are read off it, and each block's edges, normal and exceptional,
// must be those of the code. Every block must stand exactly once, and the
// program must start with the code's first block.
#pragma once

#include "structure/ControlFlow.h"
#include "structure/RegionTree.h"

#include <string>
#include <vector>

namespace corvane {

// The differences, each said in a line; at most maxReports of them, none
// when the tree means what the code does.
std::vector<std::string> CheckStructure(const ControlFlowGraph& graph, const Region& root, size_t maxReports = 8);

} // namespace corvane
