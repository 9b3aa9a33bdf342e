// zip/: zip archives as Android reads them, which is more leniently than
// strict zip tools: apps and the files hidden in them are found where Android
// finds them, whatever a hostile archive bends.
//
// The entries of an archive. The central directory holds every entry's name,
// sizes, offset and method; a local header only tells where the entry's data
// starts. When the central directory cannot be read, the entries are
// salvaged from the local headers, with a warning.
#pragma once

#include "base/ByteReader.h"
#include "base/Expected.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct ZipEntry {
    std::string name;  // the bytes of the name, as the archive holds them
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
};

struct ZipArchive {
    std::vector<ZipEntry> entries;  // in central directory order; of two with one name, the first
    std::vector<std::string> warnings;
    bool salvaged = false;  // read from the local headers: the central directory could not be
};

// A zip end record near the end of the file, or a local header at its start.
bool LooksLikeZipArchive(ByteView file);

// The archive's entries; an error when neither the central directory nor any
// local header can be read.
Expected<ZipArchive> ReadZipArchive(ByteView file);

} // namespace corvane
