// Names of the 256 addressable registers of the method being written: "this",
// parameter names, local variable names, or "v" and the number. The listing
// writer names the parameters; the translator renames as it goes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

// "v" and the number: the name a register has when nothing names it.
inline const std::string& PlainRegisterName(size_t r)
{
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> n;
        for (size_t i = 0; i < n.size(); ++i)
            n[i] = "v" + std::to_string(i);
        return n;
    }();
    return names[r];
}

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
        touched[r / 64] |= uint64_t(1) << (r % 64);
        return entries[r];
    }
    const RegisterEntry& operator[](size_t r) const { return entries[r]; }
    static constexpr size_t size() { return kSize; }

    // Every register takes its plain name "v<n>" again, its debug-information
    // names too, so that no name of one method shows in another. Names are
    // compared before they are assigned: most already hold.
    void ResetToPlainNames()
    {
        for (size_t word = 0; word < touched.size(); ++word) {
            for (uint64_t bits = touched[word]; bits != 0; bits &= bits - 1) {
                const size_t r = word * 64 + size_t(__builtin_ctzll(bits));
                RegisterEntry& entry = entries[r];
                const std::string& plain = PlainRegisterName(r);
                for (std::string* name : {&entry.name, &entry.localName, &entry.savedName}) {
                    if (*name != plain)
                        *name = plain;
                }
            }
            touched[word] = 0;
        }
    }

private:
    std::array<RegisterEntry, kSize> entries;
    // A bit per register, 64 to a word: a reset skips untouched registers a word at a time.
    std::array<uint64_t, kSize / 64> touched = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
};

} // namespace corvane
