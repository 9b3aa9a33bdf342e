// How a listing file holds its text, and the one way every reader gets the
// text back. Listings are text wherever a user or a script finds them (beside
// a DEX file, in corvane-dump's OUTDIR, in a session's own folder); in the
// cache of apps' listings, which keeps them between runs, they are
// compressed to about a fifth of their text.
//
// A compressed listing is a series of LZ4 frames (the LZ4 frame format, so
// that lz4cat reads it too), one per MiB of text or less, each of one block:
// every frame names the size of its text, so that a reader checks every size
// against the file before it allocates anything, and never more than the
// compressed bytes can honestly give; every block carries a checksum of its
// compressed bytes, so that damage shows. LZ4 rather than deflate: search
// everywhere reads every listing, and LZ4 gives the text back at twice
// libdeflate's speed, checksums included, and is written three times as fast.
// A text listing never starts as an LZ4 frame does (0x04 0x22 0x4D 0x18):
// the writer puts no control character in a listing (they are escaped).
#pragma once

#include "base/ByteReader.h"
#include "base/Expected.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

struct LZ4F_cctx_s;

namespace corvane {

// How listing files are written into a folder.
enum class ListingStorage { Text, Compressed };

// The most text one frame holds.
inline constexpr uint32_t kListingFrameTextBytes = uint32_t(1) << 20;

// Compresses listing text at LZ4's fast default level: the cache is written
// while the user waits for the first open. One per thread.
class ListingCompressor {
public:
    ListingCompressor();
    ~ListingCompressor();
    ListingCompressor(const ListingCompressor&) = delete;
    ListingCompressor& operator=(const ListingCompressor&) = delete;

    // Appends text, compressed, to out: a frame per MiB of it, none for none.
    // The pieces of one listing appended in order make its file.
    void Append(std::string_view text, std::string& out);

private:
    LZ4F_cctx_s* context;
};

// Memory for the text read: room(size) gives size bytes to fill, or null
// when there is none. It is called once, after the file's sizes are checked.
using ListingRoom = std::function<char*(size_t size)>;

inline constexpr uint64_t kWholeListing = std::numeric_limits<uint64_t>::max();

// The text that the bytes of a listing file hold, or its first mostBytes
// bytes, put into room: text as it is, a compressed listing decompressed. Its
// size, or why the bytes are not a listing that can be read: a compressed
// one damaged, cut short, or naming sizes its data cannot hold.
Expected<size_t> ListingTextOf(ByteView file, uint64_t mostBytes, const ListingRoom& room);

// The same for the listing file at path (the file system's bytes): every
// reader of listing files reads them through this function.
Expected<size_t> ReadListingFile(const std::string& path, uint64_t mostBytes, const ListingRoom& room);

} // namespace corvane
