// Names of the 256 addressable registers of the method being written: "this",
// parameter names, or "v" and the number. Shared by the method renderer and
// the bytecode translator.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string>

namespace corvane {

struct RegisterEntry {
    std::string name;
    std::string localName;  // for local variables of the debug information
    std::string savedName;
};

class RegisterTable {
public:
    static constexpr size_t kSize = 256;

    // Writable access marks the entry, so that resetting the table before the
    // next method visits only the entries a method may have changed.
    RegisterEntry& operator[](size_t r)
    {
        touched.set(r);
        return entries[r];
    }
    const RegisterEntry& operator[](size_t r) const { return entries[r]; }
    static constexpr size_t size() { return kSize; }

    // Entry r may differ from its state after the last reset.
    bool isTouched(size_t r) const { return touched.test(r); }
    void clearTouched() { touched.reset(); }

private:
    std::array<RegisterEntry, kSize> entries;
    std::bitset<kSize> touched = std::bitset<kSize>().set();
};

} // namespace corvane
