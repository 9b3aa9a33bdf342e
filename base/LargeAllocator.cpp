#include "base/LargeAllocator.h"

#include <cstdint>

#include <sys/mman.h>

namespace corvane {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

} // namespace

// The mapping is made one huge page larger than needed, then trimmed so that
// it starts on a huge page boundary, which the system needs to use huge pages.
void* AllocateLarge(size_t bytes)
{
    const size_t length = roundUp(bytes, kHugePage);
    if (length < bytes || length + kHugePage < length)
        return nullptr;
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = uintptr_t(raw);
    const uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + length + kHugePage;
    if (end > aligned + length)
        munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // a wish: without it, small pages serve
#endif
    return reinterpret_cast<void*>(aligned);
}

// One call maps and fills the pages: on virtual machines a fault per page
// costs several times the page's own filling.
void* AllocatePopulated(size_t bytes)
{
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void FreePopulated(void* memory, size_t bytes)
{
    if (memory)
        munmap(memory, bytes);
}

void FreeLarge(void* memory, size_t bytes)
{
    if (memory)
        munmap(memory, roundUp(bytes, kHugePage));
}

} // namespace corvane
