// base/: what every layer shares: bounded reading of file bytes, number texts,
// the words of the listing format, the work budget and errors as values.
//
// A reading cursor over file bytes that cannot leave them. A read past the end
// returns 0, does not move, and sets a sticky error that the caller checks once
// after a group of reads. Every read of DEX data goes through this type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <cstring>

namespace corvane {

// Bytes owned elsewhere (a mapped file, a buffer), valid while their owner is.
struct ByteView {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Bytes of a file: where they start and how many.
struct FileRange {
    uint64_t offset = 0;
    uint64_t size = 0;

    uint64_t end() const { return offset + size; }
    bool contains(uint64_t at) const { return at - offset < size; }
};

// The bytes as text, as read: no decoding.
inline std::string_view AsText(ByteView bytes)
{
    return {reinterpret_cast<const char*>(bytes.data), bytes.size};
}

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size, size_t offset = 0)
        : data_(data), size_(size), offset_(offset), failed_(offset > size) {}
    explicit ByteReader(ByteView bytes, size_t offset = 0) : ByteReader(bytes.data, bytes.size, offset) {}

    size_t offset() const { return offset_; }
    size_t size() const { return size_; }
    const uint8_t* data() const { return data_; }
    bool ok() const { return !failed_; }
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    size_t remaining() const { return failed_ || offset_ > size_ ? 0 : size_ - offset_; }

    // Moves to an absolute offset; an offset beyond the end is an error.
    bool seek(size_t offset)
    {
        if (offset > size_) {
            failed_ = true;
            return false;
        }
        offset_ = offset;
        return true;
    }

    bool skip(size_t count)
    {
        if (count > remaining()) {
            failed_ = true;
            return false;
        }
        offset_ += count;
        return true;
    }

    // True when count elements of elemSize bytes fit between here and the end,
    // computed without overflow.
    bool hasRoomFor(uint64_t count, size_t elemSize) const
    {
        return !failed_ && count <= remaining() / elemSize;
    }

    uint8_t u1()
    {
        if (remaining() < 1) {
            failed_ = true;
            return 0;
        }
        return data_[offset_++];
    }

    uint16_t u2()
    {
        if (remaining() < 2) {
            failed_ = true;
            return 0;
        }
        const uint8_t* p = data_ + offset_;
        offset_ += 2;
        return uint16_t(p[0] | (p[1] << 8));
    }

    uint32_t u4()
    {
        if (remaining() < 4) {
            failed_ = true;
            return 0;
        }
        const uint8_t* p = data_ + offset_;
        offset_ += 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }

    uint64_t u8()
    {
        const uint64_t low = u4();
        const uint64_t high = u4();
        return failed_ ? 0 : (high << 32) | low;
    }

    // Continuation bytes are consumed until one has bit 7 clear; groups above
    // bit 31 are dropped. A value that runs past the end is an error.
    uint32_t uleb128()
    {
        uint32_t value = 0;
        size_t at = offset_;
        for (unsigned shift = 0;; shift += 7) {
            if (failed_ || at >= size_) {
                failed_ = true;
                return 0;
            }
            const uint8_t byte = data_[at++];
            if (shift < 32)
                value |= uint32_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        offset_ = at;
        return value;
    }

    // Sign-extended from the top bit of the last group for one to four bytes;
    // five or more bytes carry the sign in bit 31 already.
    int32_t sleb128()
    {
        const size_t start = offset_;
        uint32_t value = uleb128();
        if (failed_)
            return 0;
        const size_t length = offset_ - start;
        if (length < 5) {
            const unsigned signBit = unsigned(7 * length - 1);
            if (value & (1u << signBit))
                value |= ~0u << signBit;
        }
        return int32_t(value);
    }

    // uleb128 minus one: an encoded 0 stands for NO_INDEX.
    uint32_t uleb128p1() { return uleb128() - 1u; }

    // Length of the NUL-terminated byte string starting here, without moving;
    // a string without a terminator before the end is an error.
    size_t cstringLength()
    {
        const size_t left = remaining();
        const void* nul = left ? std::memchr(data_ + offset_, 0, left) : nullptr;
        if (!nul) {
            failed_ = true;
            return 0;
        }
        return size_t(static_cast<const uint8_t*>(nul) - (data_ + offset_));
    }

    const uint8_t* here() const { return data_ + offset_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_;
    bool failed_;
};

} // namespace corvane
