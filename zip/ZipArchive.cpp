/*
 * Turns the bytes of a zip archive into a list of entries, working backwards from the end of the
 * file. The end record is searched for first, its numbers (or the zip64 ones) are checked against
 * the file, and only then is the central directory walked header by header. A failure at either
 * step discards what was gathered and starts again with a forward scan for local headers. Both
 * walks share the zip64 extra field parser and keep a set of names, so a name that comes up again
 * adds no second entry.
 */
#include "zip/ZipArchive.h"

#include "base/TextFormat.h"

#include <cinttypes>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace corvane {

namespace {

// Signatures are compared as little-endian numbers: 0x04034b50 is the bytes P, K, 3, 4 in the
// file.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
// The fixed part of the end record, without the comment that may follow it.
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr size_t kCentralHeaderSize = 46;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kDataDescriptorFlag = 0x0008;

struct CentralDirectory {
    uint64_t entryCount = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
};

uint32_t u32At(ByteView file, size_t at)
{
    ByteReader r(file, at);
    return r.u4();
}

// The last end record: the one whose comment could reach the end of the file.
std::optional<size_t> findEndRecord(ByteView file)
{
    if (file.size < kEndSize)
        return std::nullopt;
    // The end record starts at last when it has no comment, and up to 65535 bytes earlier when it
    // has one. For a file of 100000 bytes, last is 99978 and first is 34443. The size check above
    // keeps the subtraction from wrapping.
    const size_t last = file.size - kEndSize;
    const size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    // Up to 64 KiB of comment to look through, for a signature's first byte at a time.
    for (size_t end = last + 1; end > first;) {
        const auto* p = static_cast<const uint8_t*>(::memrchr(file.data + first, 'P', end - first));
        if (!p)
            break;
        const auto at = size_t(p - file.data);
        if (u32At(file, at) == kEndSignature)
            return at;
        // Leaves the rejected P out of the next search; without this the same byte would be found
        // forever.
        end = at;
    }
    return std::nullopt;
}

// The 64-bit sizes of a zip64 archive, when its end record says to look for them.
void readZip64End(ByteView file, size_t endAt, CentralDirectory& directory)
{
    // The locator has a fixed size and stands directly before the end record, so it is found by
    // subtraction, not by a search.
    if (endAt < kZip64LocatorSize)
        return;
    ByteReader locator(file, endAt - kZip64LocatorSize);
    if (locator.u4() != kZip64LocatorSignature)
        return;
    locator.u4();  // disk of the zip64 end record
    const uint64_t recordAt = locator.u8();
    ByteReader record(file, recordAt);
    if (locator.failed() || record.u4() != kZip64EndSignature)
        return;
    record.u8();  // size of the record
    record.u4();  // versions
    record.u4();  // disk numbers
    record.u8();  // entries on this disk
    const uint64_t count = record.u8();
    const uint64_t size = record.u8();
    const uint64_t offset = record.u8();
    // The three values are replaced together or not at all. A record that is cut short leaves the
    // numbers of the ordinary end record in place.
    if (record.ok())
        directory = {count, size, offset};
}

Expected<CentralDirectory> readEnd(ByteView file)
{
    const std::optional<size_t> endAt = findEndRecord(file);
    if (!endAt)
        return Error{"no end of central directory record"};
    ByteReader end(file, *endAt + 4);
    end.u2();  // disk numbers: an archive on one disk says 0 here, and nothing depends on it
    end.u2();
    end.u2();  // entries on this disk
    CentralDirectory directory;
    directory.entryCount = end.u2();
    directory.size = end.u4();
    directory.offset = end.u4();
    // One field at its maximum is enough to look for the zip64 record. Without a usable one the
    // values stay as they are, so an archive with exactly 65535 entries and no zip64 record can
    // still be read.
    if (directory.entryCount == 0xFFFF || directory.size == 0xFFFFFFFF || directory.offset == 0xFFFFFFFF)
        readZip64End(file, *endAt, directory);
    // The offset is tested first so that the subtraction cannot wrap, as adding two 64-bit values
    // from the file could. With the end record at 140, an offset of 100 leaves room for 40 bytes,
    // and a size of 50 is refused. readCentralEntries relies on this when it adds the two.
    if (directory.offset > *endAt || directory.size > *endAt - directory.offset)
        return FormatError("central directory (%" PRIu64 " bytes at 0x%" PRIx64 ") runs past its end record at 0x%zx",
                           directory.size, directory.offset, *endAt);
    // Each entry takes at least its 46-byte header, so 460 bytes hold ten entries at most. A
    // larger count is refused before the walk begins.
    if (directory.entryCount > directory.size / kCentralHeaderSize)
        return FormatError("central directory of %" PRIu64 " bytes cannot hold %" PRIu64 " entries", directory.size,
                           directory.entryCount);
    return directory;
}

// Sizes and offset of 0xFFFFFFFF stand in a zip64 extra field, in this order.
void readZip64Extra(ByteView extra, ZipEntry& entry)
{
    ByteReader r(extra);
    while (r.remaining() >= 4) {
        const uint16_t id = r.u2();
        const uint16_t length = r.u2();
        // Reads are confined to this one field, so a field that is too short cannot take its
        // values from the one after it.
        ByteReader field(r.here(), std::min<size_t>(length, r.remaining()));
        if (!r.skip(length))
            return;
        if (id != kZip64ExtraId)
            continue;
        // Only the values that did not fit are present, packed without gaps, so each read depends
        // on its own test. When the offset alone is 0xFFFFFFFF, the first eight bytes are the
        // offset, not a size.
        if (entry.uncompressedSize == 0xFFFFFFFF)
            entry.uncompressedSize = field.u8();
        if (entry.compressedSize == 0xFFFFFFFF)
            entry.compressedSize = field.u8();
        if (entry.localHeaderOffset == 0xFFFFFFFF)
            entry.localHeaderOffset = field.u8();
        return;
    }
}

// On an error the archive may already hold some entries; ReadZipArchive throws them away.
Expected<void> readCentralEntries(ByteView file, const CentralDirectory& directory, ZipArchive& archive)
{
    ByteReader r(file, directory.offset);
    const size_t end = directory.offset + directory.size;
    std::unordered_set<std::string> names;
    for (uint64_t i = 0; i < directory.entryCount; ++i) {
        const size_t at = r.offset();
        // The subtraction cannot wrap: readEnd has bounded the directory, and the length check
        // below keeps each entry within end before the next one is read.
        if (end - at < kCentralHeaderSize || r.u4() != kCentralHeaderSignature)
            return FormatError("central directory entry %" PRIu64 " at 0x%zx has no header", i, at);
        ZipEntry entry;
        r.u2();  // version made by
        r.u2();  // version needed
        entry.flags = r.u2();
        entry.method = r.u2();
        r.u4();  // time and date
        entry.crc32 = r.u4();
        entry.compressedSize = r.u4();
        entry.uncompressedSize = r.u4();
        const uint16_t nameLength = r.u2();
        const uint16_t extraLength = r.u2();
        const uint16_t commentLength = r.u2();
        r.u2();  // disk
        r.u2();  // internal attributes
        r.u4();  // external attributes
        entry.localHeaderOffset = r.u4();
        if (size_t(nameLength) + extraLength + commentLength > end - r.offset())
            return FormatError("central directory entry %" PRIu64 " at 0x%zx runs past the directory's end", i, at);
        entry.name.assign(reinterpret_cast<const char*>(r.here()), nameLength);
        r.skip(nameLength);
        readZip64Extra(ByteView{r.here(), extraLength}, entry);
        r.skip(size_t(extraLength) + commentLength);
        // The set keeps its own copy of the name, since the entry is moved away below.
        if (!names.insert(entry.name).second) {
            archive.warnings.push_back("duplicate entry name " + PrintableText(entry.name) + ": the first one is used");
            continue;
        }
        archive.entries.push_back(std::move(entry));
    }
    return {};
}

// Every local header in the file, in file order. An entry whose sizes stand
// in a data descriptor ends where the next header starts.
void salvageLocalEntries(ByteView file, ZipArchive& archive)
{
    static const char kSignature[] = {'P', 'K', 3, 4};
    std::unordered_set<std::string> names;
    // Offset of the next local header at or after from, or the file's size when there is none,
    // which ends the loop below.
    const auto next = [&](size_t from) -> size_t {
        if (from >= file.size)
            return file.size;
        const void* found = memmem(file.data + from, file.size - from, kSignature, 4);
        return found ? size_t(static_cast<const uint8_t*>(found) - file.data) : file.size;
    };
    for (size_t at = next(0); at < file.size;) {
        ByteReader r(file, at + 4);
        ZipEntry entry;
        entry.localHeaderOffset = at;
        r.u2();  // version needed
        entry.flags = r.u2();
        entry.method = r.u2();
        r.u4();  // time and date
        entry.crc32 = r.u4();
        entry.compressedSize = r.u4();
        entry.uncompressedSize = r.u4();
        const uint16_t nameLength = r.u2();
        const uint16_t extraLength = r.u2();
        // A header that is cut off ends the scan; the entries found before it are kept.
        if (!r.hasRoomFor(size_t(nameLength) + extraLength, 1))
            break;
        entry.name.assign(reinterpret_cast<const char*>(r.here()), nameLength);
        r.skip(nameLength);
        readZip64Extra(ByteView{r.here(), extraLength}, entry);
        r.skip(extraLength);
        const size_t dataAt = r.offset();
        const size_t following = next(dataAt);
        // With a header at 0, a name of 5 bytes and no extra field, the data starts at 35; if the
        // next header is at 100, the size becomes 65. A size that the header does give is left
        // alone.
        if ((entry.flags & kDataDescriptorFlag) && entry.compressedSize == 0)
            entry.compressedSize = following - dataAt;
        if (names.insert(entry.name).second)
            archive.entries.push_back(std::move(entry));
        // The search for following began after this header, so the scan moves forward on every
        // turn, even past a repeated name.
        at = following;
    }
}

} // namespace

// A quick test by signature alone: true does not promise that ReadZipArchive will succeed.
bool LooksLikeZipArchive(ByteView file)
{
    return findEndRecord(file).has_value() || (file.size >= 4 && u32At(file, 0) == kLocalHeaderSignature);
}

Expected<ZipArchive> ReadZipArchive(ByteView file)
{
    ZipArchive archive;
    Expected<CentralDirectory> directory = readEnd(file);
    // An error from either step ends up in read, so both lead to the same salvage and its message
    // names the cause.
    Expected<void> read = directory ? readCentralEntries(file, *directory, archive) : Error{directory.error()};
    if (read)
        return archive;
    // Android refuses such an archive; its local headers may still say what it holds.
    archive = ZipArchive{};
    archive.salvaged = true;
    salvageLocalEntries(file, archive);
    if (archive.entries.empty())
        return Error{"the central directory cannot be read (" + read.error() + ") and no local header is found"};
    archive.warnings.insert(archive.warnings.begin(), "the central directory cannot be read (" + read.error()
                                                          + "): entries are read from the local headers");
    return archive;
}

} // namespace corvane
