// What structuring made of the methods it wrote: how many, how many kept no
// goto, what was left unstructured and why (with a method of each kind),
// and the methods whose structure did not check against their code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// Why a goto was left where it stands, counted for reports.
enum class Unstructured : uint8_t {
    Condition,        // an if whose branch enters code from the side
    Loop,             // a loop whose blocks do not lie together with one entry
    IrreducibleLoop,  // a cycle entered at more than one place
    Switch,           // a switch whose cases are not laid out in one body
    Jump,             // a goto that is no break or continue
    CatchHandler,     // a catch clause goes to its handler by a goto
    Depth,            // nesting or work beyond what a real method needs
    // The whole method kept as the listing writes it:
    UnusualCode,      // code no compiler writes (jumps into instructions, overlapping try items, damage)
    CheckFailed,      // the structure built did not check against the code
};
inline constexpr size_t kUnstructuredKinds = 9;
const char* UnstructuredName(Unstructured kind);

// What structuring made of the methods written so far.
struct StructureReport {
    uint64_t methods = 0;      // methods with code
    uint64_t withoutGoto = 0;  // of them, those whose structured body has no goto left
    std::array<uint64_t, kUnstructuredKinds> left{};         // gotos (or whole methods) left, by why
    std::array<std::string, kUnstructuredKinds> examples{};  // a method of each kind: "class.method"
    uint64_t differences = 0;                 // methods whose structure did not check
    std::vector<std::string> differenceLines; // the first few of those, with what differed

    StructureReport& operator+=(const StructureReport& other);
};

} // namespace corvane
