// structure/: a method's control flow, and its statements arranged as blocks,
// loops, conditions, switches and try blocks instead of labels and gotos.
//
// The control-flow graph of one code item: basic blocks in address order,
// the edges of falls, branches, gotos, switch cases and their default, and
// the exceptional edges of try items to their handlers. Built from the code
// units alone, bounds-checked: code that jumps outside itself, into the
// middle of an instruction or into a payload, or whose try items do not
// fall on instructions, leaves a graph that says what is wrong and that no
// one structures.
#pragma once

#include "base/ByteReader.h"
#include "bytecode/CodeUnits.h"
#include "dex/CodeItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// How a block ends.
enum class BlockEnd : uint8_t {
    Falls,    // into the next block (an ordinary instruction is its last)
    Goto,     // goto, goto/16, goto/32
    If,       // if-*: taken or not
    Switch,   // packed-switch or sparse-switch: a case, or the default that falls
    Exit,     // return or throw
    FallsOff, // an ordinary last instruction with no instruction after it
};

enum class EdgeKind : uint8_t { Falls, Goto, Taken, NotTaken, Case, Default, Catch, CatchAll };

struct FlowEdge {
    uint32_t to = 0;   // block index
    EdgeKind kind = EdgeKind::Falls;
    int64_t key = 0;   // a case's key; a catch's type index
};

// A run of elements that the graph holds, seen from one block.
template <typename T> struct Run {
    const T* first = nullptr;
    const T* last = nullptr;
    const T* begin() const { return first; }
    const T* end() const { return last; }
    size_t size() const { return size_t(last - first); }
    bool empty() const { return first == last; }
    const T& operator[](size_t k) const { return first[k]; }
};

struct BasicBlock {
    uint32_t start = 0;       // code address of its first instruction
    uint32_t end = 0;         // address after its last instruction (payloads inside excluded)
    uint32_t firstInsn = 0;   // index into ControlFlowGraph::instructions
    uint32_t insnCount = 0;
    BlockEnd ending = BlockEnd::Falls;
    int32_t tryItem = -1;     // the try item that covers it
    Run<FlowEdge> successors;    // normal edges, then exceptional ones
    Run<uint32_t> predecessors;  // block indexes, one per edge
};

struct FlowInstruction {
    uint32_t address = 0;
    uint32_t size = 0;
    uint8_t op = 0;
};

// The blocks' edges stand in two arrays of the graph, which a copy would
// not carry along: a graph moves, it is not copied.
struct ControlFlowGraph {
    ControlFlowGraph() = default;
    ControlFlowGraph(ControlFlowGraph&&) = default;
    ControlFlowGraph& operator=(ControlFlowGraph&&) = default;
    ControlFlowGraph(const ControlFlowGraph&) = delete;
    ControlFlowGraph& operator=(const ControlFlowGraph&) = delete;

    std::vector<FlowInstruction> instructions;
    std::vector<BasicBlock> blocks;
    std::vector<int32_t> blockAt;  // per code address: the block that starts there, else -1
    std::vector<FlowEdge> edges;   // every block's successors, block after block
    std::vector<uint32_t> sources; // every block's predecessors, block after block
    bool ok = false;
    std::string problem;  // why the graph is not to be structured, when !ok

    uint32_t lastInsnAddress(const BasicBlock& b) const { return instructions[b.firstInsn + b.insnCount - 1].address; }
    uint8_t lastOp(const BasicBlock& b) const { return instructions[b.firstInsn + b.insnCount - 1].op; }
};

// The graph of the code item whose instructions lie inside file. Work grows
// with the code's size and its try items; nothing recurses.
ControlFlowGraph BuildControlFlow(ByteView file, const CodeItemHead& code);
// The same into a graph built before, whose memory it reuses.
void BuildControlFlow(ByteView file, const CodeItemHead& code, ControlFlowGraph& graph);

// Whether an opcode byte jumps (goto, if, switch), or leaves the method (return, throw).
bool IsJumpOpcode(uint8_t op);
bool IsExitOpcode(uint8_t op);
// Whether the code item (whose instructions lie inside file) runs straight
// through to a return or throw: no jump, no payload, nothing cut by its end.
// A quick look at the code units, before any text is written.
bool CodeIsStraight(ByteView file, const CodeItemHead& code);

// "0x<hex>": a code address (in code units) as messages write it.
std::string CodeAddressText(int64_t address);

// The edges of a block as a text ("falls 0x4, taken 0x10"), for messages.
std::string DescribeEdges(const ControlFlowGraph& graph, const std::vector<FlowEdge>& edges);

} // namespace corvane
