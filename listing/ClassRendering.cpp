/*
 * Renders one class into memory through a ListingWriter of its own, so calls share no writer
 * state.
 */
#include "listing/ClassRendering.h"

#include "listing/ListingWriter.h"

namespace corvane {

RenderedClass RenderClass(ByteView file, const Names& names, uint32_t classIndex, MethodBodies bodies)
{
    RenderedClass rendered;
    if (classIndex >= names.model().classes.size())
        return rendered;
    ListingWriter writer(file, names);
    // Rows are noted as text is written, so recording starts before WriteClass.
    writer.RecordRows();
    writer.WriteBodies(bodies);
    writer.WriteClass(classIndex, rendered.text);
    rendered.rows = writer.TakeRows();
    return rendered;
}

} // namespace corvane
