#include "dex/CodeItem.h"

#include <algorithm>

namespace corvane {

namespace {

// Lays out parts one after the other from a start, each cut at the end of
// the file; once one is cut, the ones after it are empty at the file's end.
class PartLayout {
public:
    PartLayout(uint64_t start, uint64_t fileSize)
        : at(std::min(start, fileSize)), fileSize(fileSize), cut(start > fileSize) {}

    FileRange Next(uint64_t size)
    {
        const uint64_t room = fileSize - at;
        if (size > room)
            cut = true;
        const FileRange part{at, std::min(size, room)};
        at = part.end();
        return part;
    }
    // A part whose end only a reader finds: up to end, or to the file's end
    // when the reader ran out.
    FileRange NextUpTo(uint64_t end, bool ranOut)
    {
        if (ranOut)
            end = fileSize;
        return Next(end >= at ? end - at : 0);
    }
    bool isCut() const { return cut; }

private:
    uint64_t at;
    uint64_t fileSize;
    bool cut;
};

// The end of the encoded_catch_handler_list at offset: its count, then each
// handler's signed size, its typed pairs and its catch-all address. Every
// handler takes at least a byte and every pair two, so a list that claims
// more than the file holds ends at the first read past the end.
uint64_t handlerListEnd(ByteView file, uint64_t offset, bool& ranOut)
{
    ByteReader reader(file, offset);
    const uint32_t count = reader.uleb128();
    for (uint32_t k = 0; k < count && reader.ok(); ++k) {
        const int32_t size = reader.sleb128();
        const uint32_t typed = size < 0 ? uint32_t(-int64_t(size)) : uint32_t(size);
        for (uint32_t t = 0; t < typed && reader.ok(); ++t) {
            reader.uleb128();
            reader.uleb128();
        }
        if (size <= 0)
            reader.uleb128();
    }
    ranOut = reader.failed();
    return reader.offset();
}

} // namespace

CodeItemExtent ReadCodeItemExtent(ByteView file, uint32_t offset)
{
    CodeItemExtent extent;
    PartLayout layout(offset, file.size);
    extent.header = layout.Next(16);
    ByteReader head(file, offset);
    head.skip(6);  // registers_size, ins_size, outs_size
    uint16_t triesSize = head.u2();
    head.skip(4);  // debug_info_off
    uint32_t insnsSize = head.u4();
    if (head.failed()) {  // the header is cut: nothing after it can be placed
        triesSize = 0;
        insnsSize = 0;
    }
    extent.instructions = layout.Next(2 * uint64_t(insnsSize));
    const bool padded = triesSize != 0 && (insnsSize & 1);
    extent.padding = layout.Next(padded ? 2 : 0);
    extent.tries = layout.Next(8 * uint64_t(triesSize));
    bool ranOut = false;
    const uint64_t handlersEnd = triesSize != 0 && !layout.isCut()
                                     ? handlerListEnd(file, extent.tries.end(), ranOut)
                                     : extent.tries.end();
    extent.handlers = layout.NextUpTo(handlersEnd, ranOut);
    extent.cut = layout.isCut() || ranOut;
    return extent;
}

} // namespace corvane
