#include "listing/ListingFile.h"

#include "base/LargeAllocator.h"

#include <lz4frame.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// How a frame of ours starts: the LZ4 frame magic number, then its flags:
// version 01, blocks independent, each with a checksum of its compressed
// bytes, the content's size given, no content checksum and no dictionary.
constexpr uint8_t kFrameStart[5] = {0x04, 0x22, 0x4D, 0x18, 0x78};
// Then the block descriptor (the largest block, as 4 to 7 for 64 KiB to 4
// MiB, in its bits 4 to 6), the content's size (8 bytes) and a header checksum.
constexpr size_t kFrameHeaderBytes = sizeof kFrameStart + 1 + 8 + 1;
constexpr uint32_t kUncompressedBlock = 0x80000000u;  // a block's size flag: stored as it is
constexpr size_t kBlockChecksumBytes = 4;
// LZ4 gives at most about 255 bytes for each byte of its data.
constexpr uint64_t kMaxLz4Ratio = 256;

bool compressed(const uint8_t* bytes, size_t size)
{
    return size >= 4 && std::memcmp(bytes, kFrameStart, 4) == 0;
}

struct Frame {
    size_t at;      // of its header in the file
    size_t bytes;   // of the whole frame, header to end mark
    uint32_t text;  // bytes of text
};

Error damaged(const Error& why) { return Error{"damaged compressed listing: " + why.message}; }

// Every frame's sizes, checked against the file and against what their
// blocks can hold, before anything is allocated for their text.
Expected<std::vector<Frame>> framesOf(ByteView file, uint64_t& total)
{
    std::vector<Frame> frames;
    total = 0;
    for (size_t at = 0; at < file.size;) {
        const size_t left = file.size - at;
        if (left < kFrameHeaderBytes + 4)
            return damaged(FormatError("cut short: the frame at 0x%zx has %zu bytes, fewer than a header and an end",
                                       at, left));
        const uint8_t descriptor = file.data[at + sizeof kFrameStart];
        const unsigned largestBlock = (descriptor >> 4) & 7;
        if (std::memcmp(file.data + at, kFrameStart, sizeof kFrameStart) != 0 || (descriptor & 0x8F) != 0
            || largestBlock < 4)
            return damaged(FormatError("the frame at 0x%zx has no header of a compressed listing", at));
        ByteReader reader(file, at + sizeof kFrameStart + 1);
        const uint64_t text = reader.u8();
        if (text > kListingFrameTextBytes)
            return damaged(FormatError("the frame at 0x%zx claims %" PRIu64
                                       " bytes of text, more than the %" PRIu32 " a frame holds",
                                       at, text, kListingFrameTextBytes));
        // The blocks, each a size, its bytes and their checksum, up to the end mark.
        const uint32_t blockRoom = uint32_t(1) << (8 + 2 * largestBlock);
        size_t block = at + kFrameHeaderBytes;
        for (;;) {
            ByteReader sizeOf(file, block);
            const uint32_t size = sizeOf.u4() & ~kUncompressedBlock;
            if (sizeOf.failed())
                return damaged(FormatError("cut short: the frame at 0x%zx ends before its end mark", at));
            block += 4;
            if (size == 0)
                break;
            if (size > blockRoom)
                return damaged(FormatError("the frame at 0x%zx has a block of %" PRIu32
                                           " bytes, more than its largest of %" PRIu32,
                                           at, size, blockRoom));
            if (size + kBlockChecksumBytes > file.size - block)
                return damaged(FormatError("cut short: the frame at 0x%zx has a block of %" PRIu32
                                           " bytes at 0x%zx, %zu are left",
                                           at, size, block, file.size - block));
            block += size + kBlockChecksumBytes;
        }
        const size_t bytes = block - at;
        if (text > uint64_t(bytes) * kMaxLz4Ratio)
            return damaged(FormatError("the frame at 0x%zx claims %" PRIu64
                                       " bytes of text, more than its %zu bytes can hold",
                                       at, text, bytes));
        frames.push_back({at, bytes, uint32_t(text)});
        total += text;
        at = block;
    }
    return frames;
}

struct FreeDecompressionContext {
    void operator()(LZ4F_dctx* context) const { LZ4F_freeDecompressionContext(context); }
};

// One decompression context per thread: searches read thousands of files on each.
LZ4F_dctx* decompressionContext()
{
    thread_local std::unique_ptr<LZ4F_dctx, FreeDecompressionContext> made([] {
        LZ4F_dctx* context = nullptr;
        return LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION)) ? nullptr : context;
    }());
    return made.get();
}

// The frame's text into out, which has room for all of it: exactly its size
// from exactly its bytes, every block matching its checksum.
Expected<void> decompressFrame(ByteView file, const Frame& frame, char* out)
{
    LZ4F_dctx* context = decompressionContext();
    if (!context)
        return Error{"no memory to decompress a compressed listing"};
    size_t made = frame.text, used = frame.bytes;
    const size_t result = LZ4F_decompress(context, out, &made, file.data + frame.at, &used, nullptr);
    if (result == 0 && made == frame.text && used == frame.bytes)
        return {};
    LZ4F_resetDecompressionContext(context);
    if (LZ4F_isError(result))
        return damaged(FormatError("the frame at 0x%zx does not decompress: %s", frame.at, LZ4F_getErrorName(result)));
    return damaged(FormatError("the frame at 0x%zx does not decompress to its %" PRIu32 " bytes of text", frame.at,
                               frame.text));
}

} // namespace

ListingCompressor::ListingCompressor()
{
    LZ4F_cctx* made = nullptr;
    context = LZ4F_isError(LZ4F_createCompressionContext(&made, LZ4F_VERSION)) ? nullptr : made;
}

ListingCompressor::~ListingCompressor() { LZ4F_freeCompressionContext(context); }

void ListingCompressor::Append(std::string_view text, std::string& out)
{
    for (size_t from = 0; from < text.size(); from += kListingFrameTextBytes) {
        const size_t length = std::min<size_t>(text.size() - from, kListingFrameTextBytes);
        LZ4F_preferences_t preferences = LZ4F_INIT_PREFERENCES;
        preferences.frameInfo.blockSizeID = length <= (size_t(64) << 10)    ? LZ4F_max64KB
                                            : length <= (size_t(256) << 10) ? LZ4F_max256KB
                                                                            : LZ4F_max1MB;
        preferences.frameInfo.blockMode = LZ4F_blockIndependent;
        preferences.frameInfo.blockChecksumFlag = LZ4F_blockChecksumEnabled;
        preferences.frameInfo.contentSize = length;
        preferences.autoFlush = 1;  // the block straight to out, not through the context's buffer
        const size_t start = out.size();
        const size_t room = LZ4F_HEADER_SIZE_MAX + LZ4F_compressBound(length, &preferences);
        out.resize(start + room);
        char* frame = out.data() + start;
        const size_t header = context ? LZ4F_compressBegin(context, frame, room, &preferences) : 0;
        const size_t blocks = context && !LZ4F_isError(header)
            ? LZ4F_compressUpdate(context, frame + header, room - header, text.data() + from, length, nullptr)
            : 0;
        const size_t end = context && !LZ4F_isError(header) && !LZ4F_isError(blocks)
            ? LZ4F_compressEnd(context, frame + header + blocks, room - header - blocks, nullptr)
            : 0;
        if (!context || LZ4F_isError(header) || LZ4F_isError(blocks) || LZ4F_isError(end)) {
            // No context (no memory for one): what is written stops here, so
            // that the file is refused as cut short rather than misread.
            out.resize(start);
            return;
        }
        out.resize(start + header + blocks + end);
    }
}

Expected<size_t> ListingTextOf(ByteView file, uint64_t mostBytes, const ListingRoom& room)
{
    if (!compressed(file.data, file.size)) {
        const size_t size = size_t(std::min<uint64_t>(file.size, mostBytes));
        char* out = room(size);
        if (!out && size > 0)
            return FormatError("no memory for its %zu bytes", size);
        if (size > 0)
            std::memcpy(out, file.data, size);
        return size;
    }
    uint64_t total = 0;
    Expected<std::vector<Frame>> frames = framesOf(file, total);
    if (!frames)
        return Error{frames.error()};
    const uint64_t wanted = std::min(total, mostBytes);
    if (wanted > std::numeric_limits<size_t>::max())
        return FormatError("its %" PRIu64 " bytes of text are more than this system can hold", wanted);
    char* out = room(size_t(wanted));
    if (!out && wanted > 0)
        return FormatError("no memory for its %" PRIu64 " bytes of text", wanted);
    uint64_t done = 0;
    std::vector<char> last;  // the one frame that only partly fits, when the text is cut at mostBytes
    for (const Frame& frame : *frames) {
        if (done >= wanted)
            break;
        const bool whole = wanted - done >= frame.text;
        if (!whole)
            last.resize(frame.text);
        if (Expected<void> made = decompressFrame(file, frame, whole ? out + done : last.data()); !made)
            return Error{made.error()};
        if (!whole)
            std::memcpy(out + done, last.data(), size_t(wanted - done));
        done += whole ? frame.text : wanted - done;
    }
    return size_t(wanted);
}

Expected<size_t> ReadListingFile(const std::string& path, uint64_t mostBytes, const ListingRoom& room)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error{"cannot read " + path + ": " + std::strerror(errno)};
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return Error{"cannot read " + path + ": not a file"};
    const size_t size = size_t(status.st_size);
    // Reads count bytes from the file's start into at; false when the file
    // ends sooner (it changed while it was read) or cannot be read.
    const auto readInto = [fd](char* at, size_t count) {
        for (size_t done = 0; done < count;) {
            const ssize_t got = ::pread(fd, at + done, count - done, off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    };
    const auto changed = [&path] { return Error{"cannot read " + path + ": it changed while it was read"}; };

    uint8_t start[4] = {};
    if (size >= sizeof start && !readInto(reinterpret_cast<char*>(start), sizeof start))
        return changed();
    if (!compressed(start, size)) {
        // Text, by far the most read: straight into its room.
        const size_t wanted = size_t(std::min<uint64_t>(size, mostBytes));
        char* out = room(wanted);
        if (!out && wanted > 0)
            return Error{"no memory to read " + path};
        if (!readInto(out, wanted))
            return changed();
        return wanted;
    }
    ByteBuffer packed;
    char* bytes = packed.Resize(size);
    if (!bytes)
        return Error{"no memory to read " + path};
    if (!readInto(bytes, size))
        return changed();
    Expected<size_t> text = ListingTextOf({reinterpret_cast<const uint8_t*>(bytes), size}, mostBytes, room);
    if (!text)
        return Error{path + ": " + text.error()};
    return text;
}

} // namespace corvane
