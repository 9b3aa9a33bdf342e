// The end of a try block: the closing brace, then one catch block per handler
// that jumps to the handler's label.
#pragma once

#include "base/ByteReader.h"
#include "dex/DexModel.h"
#include "dex/Names.h"
#include "translator/MethodState.h"

namespace corvane {

void WriteTryEnd(ByteView file, const Names& names, MethodState& m, uint32_t tryIndex);

} // namespace corvane
