// One class's listing written in memory, with what each of its rows is: for
// the views that show a class, the comparison, and whatever is anchored to
// a row's code.
#pragma once

#include "base/ByteReader.h"
#include "dex/Names.h"
#include "listing/ListingWriter.h"
#include "translator/ListingRows.h"

#include <cstdint>
#include <string>

namespace corvane {

struct RenderedClass {
    std::string text;  // byte for byte the class's listing file
    ClassRows rows;
};

// Class classIndex of the file whose names are given, its method bodies
// written in the given way; an index past the class table gives nothing.
RenderedClass RenderClass(ByteView file, const Names& names, uint32_t classIndex,
                          MethodBodies bodies = MethodBodies::Plain);

} // namespace corvane
