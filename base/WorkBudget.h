// Bounds the work that one file can cause. Structures of a hostile file can
// point at each other so that a small file asks for listings of terabytes
// (one huge annotation set named by every field, one long code item shared by
// every method, a debug stream without an end read again for every method).
// Writers spend from one budget sized by the file; once it is gone the rest
// of the listings are cut short with a "bad data" mark.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace corvane {

class WorkBudget {
public:
    explicit WorkBudget(int64_t units) : remaining(units) {}

    // Real files need up to about ten bytes of listing per byte of DEX file.
    static int64_t ForFile(size_t fileSize) { return int64_t(fileSize) * 32 + (int64_t(16) << 20); }

    // False once the budget is used up.
    bool Spend(int64_t units) { return remaining.fetch_sub(units, std::memory_order_relaxed) > units; }
    bool Exhausted() const { return remaining.load(std::memory_order_relaxed) <= 0; }
    int64_t Remaining() const { return remaining.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> remaining;
};

} // namespace corvane
