/*
 * Quotes single rows of listing files, cutting each row out of the file's bytes by its kept line
 * starts. A kept file is not read again, even if it changes on disk, until newer ones push it out
 * or Clear drops it.
 */
#include "listing/ListingRowReader.h"

#include "listing/ListingText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace corvane {

// The pointer holds until that file is pushed out or cleared. A failed read is not kept, so the
// next call tries again.
const ListingRowReader::ReadFile* ListingRowReader::Read(const QString& path)
{
    const auto kept = std::find_if(files.begin(), files.end(), [&](const ReadFile& f) { return f.path == path; });
    if (kept != files.end()) {
        files.splice(files.begin(), files, kept);
        return &files.front();
    }
    if (path.isEmpty())
        return nullptr;
    Expected<QByteArray> text = ReadListingText(path);
    if (!text)
        return nullptr;
    // Row 0 exists even in an empty file; "a\nb\n" gives starts 0, 2 and 4, the last an empty row.
    ReadFile read{path, std::move(*text), {0}};
    for (const char* at = read.bytes.constData(), *end = at + read.bytes.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr; ++at)
        read.lineStarts.push_back(uint32_t(at - read.bytes.constData()) + 1);
    files.push_front(std::move(read));
    if (files.size() > kFilesKept)
        files.pop_back();
    return &files.front();
}

QString ListingRowReader::RowText(const QString& path, uint32_t row)
{
    const ReadFile* file = Read(path);
    if (!file || row >= file->lineStarts.size())
        return {};
    const uint32_t start = file->lineStarts[row];
    const bool last = row + 1 == file->lineStarts.size();
    const uint32_t end = last ? uint32_t(file->bytes.size()) : file->lineStarts[row + 1] - 1;
    std::string line(file->bytes.constData() + start, end - start);
    // Must come before the scan, whose span counts offsets in this line.
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    bool inBlockComment = false;
    const LineSpan span = ScanListingLine(line, inBlockComment);
    return span.text(line.data()).trimmed();
}

} // namespace corvane
