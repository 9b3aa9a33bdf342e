/*
 * Finds an entry's bytes through its local header and returns them as they stand, as a short
 * prefix, or in full. Stored contents are views into the archive, so the archive's memory must
 * outlive them; deflated ones are inflated into memory of their own. Peek streams with zlib
 * because it stops early, while Read hands libdeflate a whole buffer of the declared size. Read
 * charges that size to the shared budget before allocating, and each failure after that has to
 * give it back.
 */
#include "zip/ZipEntryReader.h"

#include "base/TextFormat.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>

namespace corvane {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// Deflate writes at most about 1032 bytes for each byte of its data.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Android reads an entry of an unknown method as stored when its two sizes agree.
bool readsAsStored(const ZipEntry& entry)
{
    return entry.method == kStored || (entry.method != kDeflated && entry.compressedSize == entry.uncompressedSize);
}

Error unknownMethod(const ZipEntry& entry)
{
    return FormatError("compression method %u, whose compressed and uncompressed sizes differ",
                       unsigned(entry.method));
}

// Where the entry's data starts: after its local header's own name and extra field.
Expected<size_t> dataStart(ByteView archive, const ZipEntry& entry)
{
    ByteReader header(archive, entry.localHeaderOffset);
    if (header.u4() != kLocalHeaderSignature)
        return FormatError("no local header at 0x%" PRIx64, entry.localHeaderOffset);
    header.skip(22);  // to the name and extra field lengths
    const uint16_t nameLength = header.u2();
    const uint16_t extraLength = header.u2();
    if (!header.skip(size_t(nameLength) + extraLength))
        return FormatError("local header at 0x%" PRIx64 " runs past the end of the archive", entry.localHeaderOffset);
    return header.offset();
}

Expected<ByteView> bytesAt(ByteView archive, const ZipEntry& entry, uint64_t length)
{
    const Expected<size_t> at = dataStart(archive, entry);
    if (!at)
        return Error{at.error()};
    // Comparing with what is left after the start avoids a sum that could overflow, since length
    // comes from the archive.
    if (length > archive.size - *at)
        return FormatError("its data (%" PRIu64 " bytes at 0x%zx) runs past the end of the archive", length, *at);
    return ByteView{archive.data + *at, size_t(length)};
}

void checkCrc(const ZipEntry& entry, ByteView contents, std::vector<std::string>& warnings)
{
    const uint32_t crc = uint32_t(libdeflate_crc32(0, contents.data, contents.size));
    // A mismatch only adds a warning. FormatError serves here as a plain formatter, for its
    // message.
    if (crc != entry.crc32)
        warnings.push_back(PrintableText(entry.name) + ": CRC-32 is " + FormatError("%08x", crc).message + ", not the stored "
                           + FormatError("%08x", entry.crc32).message + "; the contents are used");
}

} // namespace

Expected<ByteView> ZipEntryReader::Data(const ZipEntry& entry) const
{
    // For an entry read as stored the uncompressed size sets the length, even where method 0 comes
    // with a different compressed size.
    return bytesAt(archive, entry, readsAsStored(entry) ? entry.uncompressedSize : entry.compressedSize);
}

Expected<std::string> ZipEntryReader::Peek(const ZipEntry& entry, size_t count) const
{
    // Data does not look at the method and would return the raw bytes of an unknown one, so this
    // test comes first.
    if (!readsAsStored(entry) && entry.method != kDeflated)
        return unknownMethod(entry);
    const Expected<ByteView> data = Data(entry);
    if (!data)
        return Error{data.error()};
    if (readsAsStored(entry))
        return std::string(reinterpret_cast<const char*>(data->data), std::min(count, data->size));
    // The allocation follows count, not any size the entry declares.
    std::string out(count, '\0');
    z_stream stream{};
    // Negative window bits select raw deflate, as zip data has no zlib header or checksum around
    // it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return Error{"no memory to inflate"};
    stream.next_in = const_cast<Bytef*>(data->data);
    stream.avail_in = uInt(std::min<size_t>(data->size, 1u << 30));
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(count);
    int status = Z_OK;
    // Stops at count bytes, at the end of the stream, or when inflate can make no progress because
    // its input has run out.
    while (stream.avail_out > 0 && status == Z_OK)
        status = inflate(&stream, Z_SYNC_FLUSH);
    const size_t produced = count - stream.avail_out;
    inflateEnd(&stream);
    // Damage is an error only if it comes before count bytes are out; a stream that ends properly
    // sooner gives a shorter string.
    if (status != Z_OK && status != Z_STREAM_END && produced < count)
        return Error{"its compressed data is damaged"};
    out.resize(produced);
    return out;
}

Expected<EntryContents> ZipEntryReader::Read(const ZipEntry& entry, const std::shared_ptr<InflateBudget>& budget,
                                             std::vector<std::string>& warnings) const
{
    if (!readsAsStored(entry) && entry.method != kDeflated)
        return unknownMethod(entry);
    const Expected<ByteView> data = Data(entry);
    if (!data)
        return Error{data.error()};
    // Nothing is taken from the budget here, because the view needs no new memory. For a deflated
    // entry budget is dereferenced below, so it must not be null.
    if (readsAsStored(entry)) {
        checkCrc(entry, *data, warnings);
        return EntryContents(*data);
    }

    const uint64_t declared = entry.uncompressedSize;
    if (declared > kMaxEntryBytes)
        return FormatError("it declares %" PRIu64 " bytes, more than the %" PRIu64 " an entry may have", declared,
                           kMaxEntryBytes);
    // Refuses an implausible size before any memory is taken. 100 compressed bytes may declare up
    // to 104224: 100 times 1032, plus 1024 of slack for tiny entries.
    if (declared > data->size * kMaxDeflateRatio + 1024)
        return FormatError("it declares %" PRIu64 " bytes, more than its %zu compressed bytes can hold", declared,
                           data->size);
    if (!budget->Take(declared))
        return FormatError("its %" PRIu64 " bytes are more than the memory left for the archive's entries", declared);
    ByteBuffer memory;
    char* out = memory.Resize(size_t(declared));
    // A null buffer is a failure only when bytes were asked for; an entry declared empty goes on.
    if (!out && declared > 0) {
        budget->Give(declared);
        return Error{"no memory for its contents"};
    }
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    size_t actual = 0;
    // The output is bounded by the declared size, so an entry that inflates further fails instead
    // of growing. Passing actual makes libdeflate accept a shorter result as a success.
    const libdeflate_result result =
        decompressor ? libdeflate_deflate_decompress(decompressor, data->data, data->size, out, size_t(declared), &actual)
                     : LIBDEFLATE_BAD_DATA;
    libdeflate_free_decompressor(decompressor);
    if (result != LIBDEFLATE_SUCCESS) {
        budget->Give(declared);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
            return FormatError("it inflates to more than its declared %" PRIu64 " bytes", declared);
        return Error{"its compressed data is damaged"};
    }
    if (actual < declared)
        warnings.push_back(PrintableText(entry.name) + FormatError(": inflates to %zu bytes, not the declared %" PRIu64, actual,
                                                    declared).message);
    // Cuts the buffer to what was written, so that the view and the CRC below leave out the unused
    // tail. It must come before the contents are built, since they take their view from the
    // buffer's size.
    memory.Resize(actual);
    // From here the contents own the charge: the full declared size, not actual, goes back when
    // the last copy of them is gone.
    EntryContents contents(std::move(memory), budget, declared);
    checkCrc(entry, contents.bytes(), warnings);
    return contents;
}

} // namespace corvane
