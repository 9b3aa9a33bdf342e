// Memory for large buffers (a listing of megabytes, its rows), asked of the
// system directly and in huge pages where the system gives them: bringing in
// a fresh page costs more than filling it, and a huge page is brought in once
// for 512 small ones. Small requests go to the usual allocator.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace corvane {

// At least bytes of memory aligned for any type, or null.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* memory, size_t bytes);

// From this size on, allocations are large ones.
inline constexpr size_t kLargeAllocation = size_t(1) << 20;

// Memory below the large size whose pages are all brought in by the one call
// that makes it, rather than one fault at a time as it is filled; for
// buffers that are filled whole. Null when there is no memory.
void* AllocatePopulated(size_t bytes);
void FreePopulated(void* memory, size_t bytes);
inline constexpr size_t kPopulatedAllocation = size_t(128) << 10;

template <typename T> struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U>&) {}

    T* allocate(size_t count)
    {
        if (count > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = count * sizeof(T);
        if (bytes < kLargeAllocation)
            return static_cast<T*>(::operator new(bytes));
        if (void* memory = AllocateLarge(bytes))
            return static_cast<T*>(memory);
        throw std::bad_alloc();
    }

    void deallocate(T* memory, size_t count)
    {
        const size_t bytes = count * sizeof(T);
        if (bytes < kLargeAllocation)
            ::operator delete(memory);
        else
            FreeLarge(memory, bytes);
    }

    template <typename U> bool operator==(const LargeAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const LargeAllocator<U>&) const { return false; }
};

} // namespace corvane

namespace corvane {

// Bytes that are not initialised when made, in large-allocation memory. The
// memory stays when the buffer shrinks, so a buffer used again for contents
// of a similar size needs no fresh memory.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { Release(); }
    ByteBuffer(ByteBuffer&& other) noexcept { Swap(other); }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept
    {
        ByteBuffer moved(std::move(other));
        Swap(moved);
        return *this;
    }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Room for size bytes, whose contents are undefined; null when there is no
    // memory. Buffers are filled whole: from a middling size on, their pages
    // come in at once.
    char* Resize(size_t newSize)
    {
        if (newSize > room) {
            Release();
            memory = static_cast<char*>(newSize < kPopulatedAllocation ? ::operator new(newSize, std::nothrow)
                                        : newSize < kLargeAllocation   ? AllocatePopulated(newSize)
                                                                       : AllocateLarge(newSize));
            if (!memory)
                return nullptr;
            room = newSize;
        }
        length = newSize;
        return memory;
    }
    void Release()
    {
        if (room < kPopulatedAllocation)
            ::operator delete(memory);
        else if (room < kLargeAllocation)
            FreePopulated(memory, room);
        else
            FreeLarge(memory, room);
        memory = nullptr;
        room = length = 0;
    }
    void Swap(ByteBuffer& other) noexcept
    {
        std::swap(memory, other.memory);
        std::swap(length, other.length);
        std::swap(room, other.room);
    }

    const char* data() const { return memory ? memory : ""; }
    size_t size() const { return length; }
    size_t capacity() const { return room; }

private:
    char* memory = nullptr;
    size_t length = 0;
    size_t room = 0;
};

} // namespace corvane
