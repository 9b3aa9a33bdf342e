// Names of the 256 addressable registers of the method being written: "this",
// parameter names, or "v" and the number. Shared by the method renderer and
// the bytecode translator.
#pragma once

#include <array>
#include <string>

namespace corvane {

struct RegisterEntry {
    std::string name;
    std::string localName;  // for local variables of the debug information
    std::string savedName;
};

using RegisterTable = std::array<RegisterEntry, 256>;

} // namespace corvane
