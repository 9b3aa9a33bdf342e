// A method's code as nested regions: sequences of basic blocks, conditions,
// loops, switches and try blocks, with break, continue and, where no
// structure fits, goto. What the structurer builds, the renderer writes and
// the checker compiles back into a graph.
//
// The meaning of each region, which the renderer and the checker share:
// - Sequence: its parts in order; falling off one enters the next.
// - Block: the statements of one basic block, in order, without the goto,
//   if or switch that ends it (the region around it stands for those).
//   A block that is the target of a goto has its label just before it.
// - If: the if that ends `block`, then `then` and, when there is one, `else`.
//   Not negated: taken enters then, not taken enters else (or what follows).
//   Negated: not taken enters then, taken enters else (or what follows).
//   With a chain, the blocks of `chain` follow `block` as further tests of
//   one condition (each holds its if alone; its label stands before it):
//   of &&, each test not taken goes on to the next, the last into then, and
//   any taken enters else; of || (anyOf), each test but the last taken
//   enters then, not taken goes on, and the last enters then when not
//   taken and else when taken. A chain's If is always negated.
// - Loop: its body again and again; falling off the body starts it anew;
//   break leaves it, continue starts it anew.
// - Switch: the switch that ends `block`; each case key enters the case
//   label that lists it, the default the default label (or what follows);
//   falling off the body or break leaves it.
// - SwitchJumps: the switch that ends `block`, each case a goto, the
//   default falling into what follows.
// - CaseLabel: where a switch's keys enter its body.
// - Try: its body (children[0]), each of whose blocks goes to the catch
//   clauses' handlers when it throws. A clause whose handler is written in
//   place has its body among the children after the first; falling off the
//   try's body or off such a handler leaves the whole try. Other clauses
//   go to their handler's label. `through`, when set, is a block of a lone
//   goto that the try item does not cover, run after the body to leave
//   over the handlers. `unguarded`, when set, is the child (neither body
//   nor handler) of code after the body that no try item of this try
//   covers, run when the body completes, before the handlers; falling off
//   it leaves the whole try. A handler written in place need not stand
//   after its body in the code: a handler placed further on, whose blocks
//   only its exceptions enter, is written in place and skipped where it
//   stands.
// - Jump: break, continue, or goto the label of a block.
#pragma once

#include "structure/ControlFlow.h"
#include "structure/StructureReport.h"

#include <cstdint>
#include <vector>

namespace corvane {

enum class RegionKind : uint8_t { Sequence, Block, If, Loop, Switch, SwitchJumps, CaseLabel, Try, Jump };
enum class JumpKind : uint8_t { Break, Continue, Goto };


struct CatchClause {
    EdgeKind kind = EdgeKind::Catch;  // Catch or CatchAll
    int64_t type = -1;                // type index of a typed catch
    uint32_t handler = 0;             // block
    int32_t body = -1;                // the Try's child that is the handler written in place, -1 for a goto
    // A catch-all written in place whose handler catches, runs a copy of the
    // code that the try's normal exit runs, and throws again: what a
    // compiler makes of finally. Only the writing of the clause changes.
    bool isFinally = false;
};

struct Region {
    RegionKind kind = RegionKind::Sequence;
    uint32_t block = 0;      // Block, If, Switch, SwitchJumps: the block; Jump: the target block; Try: the try item
    bool negated = false;    // If
    bool hasElse = false;    // If: children[1] is the else part
    bool anyOf = false;      // If: the chain joins its tests with ||, else with &&
    std::vector<uint32_t> chain;        // If: the blocks of the further tests
    JumpKind jump = JumpKind::Goto;
    int32_t from = -1;       // Jump: the block whose goto or if makes it, -1 when it stands for a fall
    bool isDefault = false;  // CaseLabel
    int32_t through = -1;    // Try
    int32_t unguarded = -1;  // Try: the child that the try item does not cover, run when the body completes
    std::vector<int64_t> keys;          // CaseLabel
    std::vector<CatchClause> catches;   // Try
    std::vector<Region> children;       // Sequence: parts; If: then, else; Loop, Switch, Try: body
};

} // namespace corvane
