// The local variables of a method's debug information, written where they
// start: the state machine is run up to each instruction's address just
// before the instruction is written.
#pragma once

#include "base/ByteReader.h"
#include "dex/DexModel.h"
#include "dex/Names.h"
#include "translator/MethodState.h"

namespace corvane {

// Runs the debug state machine of m up to address; declarations of locals that
// start there are written to m.out and rename their registers.
void WriteDebugLocals(ByteView file, const Names& names, MethodState& m, uint32_t address);

} // namespace corvane
