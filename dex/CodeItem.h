// Readers of a code_item: its head, its try items, the encoded catch
// handlers they name, and where its parts lie in the file. Each checks what
// it reads against the file's end.
#pragma once

#include "base/ByteReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

struct CodeItemHead {
    uint32_t offset = 0;  // file offset of the code_item
    uint16_t registers_size = 0;
    uint16_t ins_size = 0;
    uint16_t outs_size = 0;
    uint16_t tries_size = 0;
    uint32_t debug_info_off = 0;
    uint32_t insns_size = 0;

    // File offset of the instruction at a code-unit address.
    uint64_t fileOffset(uint32_t address) const { return uint64_t(offset) + 16 + 2 * uint64_t(address); }
    // File offset of the try items: after the instructions and their padding.
    uint64_t triesOffset() const { return fileOffset(insns_size) + ((insns_size & 1) ? 2 : 0); }
};

// The head of the code_item at offset; nothing when the head or its
// instructions run past the end of the file.
inline std::optional<CodeItemHead> ReadCodeItemHead(ByteView file, uint32_t offset)
{
    CodeItemHead code;
    code.offset = offset;
    ByteReader head(file, offset);
    code.registers_size = head.u2();
    code.ins_size = head.u2();
    code.outs_size = head.u2();
    code.tries_size = head.u2();
    code.debug_info_off = head.u4();
    code.insns_size = head.u4();
    if (head.failed() || !head.hasRoomFor(code.insns_size, 2))
        return std::nullopt;
    return code;
}

struct TryItem {
    uint32_t start_addr = 0;
    uint16_t insn_count = 0;
    uint16_t handler_off = 0;
};

struct TryItems {
    std::vector<TryItem> items;
    uint64_t handlersOffset = 0;  // the encoded_catch_handler_list that handler_off counts from
};

// The try items of a code item with tries; nothing when they run past the end.
inline std::optional<TryItems> ReadTryItems(ByteView file, const CodeItemHead& code)
{
    ByteReader t(file, code.triesOffset());
    if (!t.hasRoomFor(code.tries_size, 8))
        return std::nullopt;
    TryItems tries;
    tries.items.resize(code.tries_size);
    for (TryItem& item : tries.items) {
        item.start_addr = t.u4();
        item.insn_count = t.u2();
        item.handler_off = t.u2();
    }
    tries.handlersOffset = t.offset();
    return tries;
}

struct TypedHandler {
    uint32_t typeIndex = 0;
    uint32_t address = 0;
};

// One encoded_catch_handler: its signed size, then the typed handlers, then
// the catch-all address when the size is not positive. Reads are sticky: once
// one runs past the end, ok() stays false.
class CatchHandlerReader {
public:
    CatchHandlerReader(ByteView file, uint64_t offset) : reader(file, offset)
    {
        size = reader.sleb128();
        typed = size < 0 ? uint32_t(-int64_t(size)) : uint32_t(size);
    }

    uint64_t offset() const { return start; }
    uint32_t typedCount() const { return typed; }
    bool hasCatchAll() const { return size <= 0; }
    bool ok() const { return reader.ok(); }

    std::optional<TypedHandler> NextTyped()
    {
        TypedHandler handler;
        handler.typeIndex = reader.uleb128();
        handler.address = reader.uleb128();
        if (reader.failed())
            return std::nullopt;
        return handler;
    }

    std::optional<uint32_t> CatchAllAddress()
    {
        const uint32_t address = reader.uleb128();
        if (reader.failed())
            return std::nullopt;
        return address;
    }

private:
    ByteReader reader;
    uint64_t start = reader.offset();
    int32_t size = 0;
    uint32_t typed = 0;
};

// Where the sections of a code_item lie in the file, one after the other:
// the 16-byte header, the instructions, the two bytes of padding that align
// the try items (only with tries and an odd count of code units), the try
// items and the encoded_catch_handler_list. A code item without tries has
// those sections empty, at its end. A code item that runs past the end of
// the file is cut there, the section that runs out and every one after it.
struct CodeItemExtent {
    FileRange header;
    FileRange instructions;
    FileRange padding;
    FileRange tries;
    FileRange handlers;
    bool cut = false;  // the code item asks for bytes past the end of the file

    FileRange whole() const { return {header.offset, handlers.end() - header.offset}; }
};

CodeItemExtent ReadCodeItemExtent(ByteView file, uint32_t offset);

} // namespace corvane
