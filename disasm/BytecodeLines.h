// A method's lines as dexdump -d writes them, kept for a window to show and
// to sync with listing rows: the heading, then one line per instruction or
// payload, each with the code address and the file bytes it shows.
//
//   000298:                                        |[000298] com.x.Y.name:(I)V
//   0002a8: 1a00 4e00                              |0000: const-string v0, "a" // string@004e
//
// The text is the file's bytes where it quotes a string or names a type, as
// dexdump prints them: a string's line break breaks its line there too.
#pragma once

#include "base/ByteReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct BytecodeLine {
    enum class Kind : uint8_t {
        Heading,      // "[offset] class.name:signature", at the code item
        Instruction,
        Payload,      // the data of a switch or a fill-array-data
        Damage,       // what cannot be shown: code that runs past its end, a cut
    };
    Kind kind = Kind::Instruction;
    uint32_t address = 0;   // in code units from the method's first instruction
    uint32_t units = 0;     // code units it shows, inside the code; 0 for the heading
    uint64_t fileOffset = 0;
    uint32_t textStart = 0;  // in MethodBytecode::text
    uint32_t textSize = 0;   // without the line end
};

struct MethodBytecode {
    uint32_t methodIndex = 0;
    uint32_t accessFlags = 0;
    uint32_t codeOffset = 0;  // of the code_item
    uint32_t codeUnits = 0;   // insns_size, when the code item could be read
    std::string text;         // every line, each ending "\n"
    std::vector<BytecodeLine> lines;  // the heading first

    std::string_view LineText(size_t line) const
    {
        return std::string_view(text).substr(lines[line].textStart, lines[line].textSize);
    }
    // The line that shows the code unit at address: the instruction or payload
    // it belongs to; none when no line covers it.
    std::optional<size_t> LineAt(uint32_t address) const;
    // The instructions of the code item in the file.
    FileRange CodeBytes() const { return {uint64_t(codeOffset) + 16, 2 * uint64_t(codeUnits)}; }
    // The bytes one line shows; empty for the heading.
    FileRange LineBytes(size_t line) const { return {lines[line].fileOffset, 2 * uint64_t(lines[line].units)}; }
};

// The methods of a class that have code, in dexdump's order: the direct
// methods, then the virtual ones, each list as the class data holds it.
struct ClassBytecode {
    uint32_t classIndex = 0;
    std::vector<MethodBytecode> methods;
    bool damaged = false;  // the class data could not be read to its end

    // The method of method id methodIndex; nullptr when the class has no code for it.
    const MethodBytecode* Method(uint32_t methodIndex) const
    {
        for (const MethodBytecode& method : methods) {
            if (method.methodIndex == methodIndex)
                return &method;
        }
        return nullptr;
    }
};

} // namespace corvane
