#include "listing/ListingText.h"

#include "base/ListingFormat.h"
#include "base/Mutf8.h"
#include "listing/ListingFile.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace corvane {

namespace {

// Calls line(text) with every line, decoded: carriage returns are dropped, as
// a text-mode read drops them, and line feeds end lines, so the CR alone after
// a listing's last line adds no line. Lines are decoded one by one: a listing
// of several megabytes is never held as one decoded text.
template <typename Line> void forEachLine(const char* p, size_t n, Line line)
{
    size_t start = 0;
    for (;;) {
        const auto* feed = static_cast<const char*>(std::memchr(p + start, '\n', n - start));
        const size_t end = feed ? size_t(feed - p) : n;
        const char* first = p + start;
        const size_t length = end - start;
        if (std::memchr(first, '\r', length)) {
            QByteArray piece(first, qsizetype(length));
            piece.replace('\r', QByteArray());
            line(DecodeMutf8(piece));
        } else {
            line(DecodeMutf8(first, length));
        }
        if (!feed)
            break;
        start = end + 1;
    }
}

} // namespace

Expected<QByteArray> ReadListingText(const QString& path)
{
    QByteArray text;
    const Expected<size_t> read =
        ReadListingFile(QFile::encodeName(path).toStdString(), kWholeListing, [&text](size_t size) -> char* {
            if (size > size_t(std::numeric_limits<qsizetype>::max()))
                return nullptr;
            text.resize(qsizetype(size));
            return text.data();
        });
    if (!read)
        return Error{read.error()};
    return text;
}

QStringList SplitListingLines(const QByteArray& bytes)
{
    QStringList lines;
    lines.reserve(qsizetype(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    forEachLine(bytes.constData(), size_t(bytes.size()), [&](QString&& text) { lines << std::move(text); });
    return lines;
}

void ParseListing(const QByteArray& bytes, const std::function<void(ListingRow&&)>& sink)
{
    ParseListingPart(bytes.constData(), size_t(bytes.size()), false, sink);
}

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

static_assert(kExtraCommentOpen.front() == '<' && kClassMarker.front() == '<' && kMethodMarker.front() == '<'
              && kClassStartMarker.front() == '<' && kClassEndMarker.front() == '<');

// The writer puts every marker at position 0 of its line, and nothing of the
// file ever stands there (a line feed in a string is written as \n), so only
// there is a marker one: after blanks it is file text, for example the name
// of a field's type, and stays text. For the same reason a marker line is a
// marker line also where a file string opened a block comment before it.
std::string_view MarkerAt(std::string_view line)
{
    if (line.empty() || line.front() != '<')  // where every marker starts
        return {};
    for (const std::string_view marker :
         {kExtraCommentOpen, kClassMarker, kMethodMarker, kClassStartMarker, kClassEndMarker}) {
        if (startsWith(line, marker))
            return marker;
    }
    return {};
}

} // namespace

LineSpan ScanListingLine(std::string_view line, bool& inBlockComment)
{
    LineSpan span;
    const std::string_view marker = MarkerAt(line);
    if (marker == kExtraCommentOpen) {
        // Without a closing marker both the comment and the row text are the rest.
        const std::string_view rest = line.substr(marker.size());
        const size_t close = rest.find(kExtraCommentClose);
        span.commentStart = uint32_t(marker.size());
        span.commentLength = uint32_t(close == std::string_view::npos ? rest.size() : close);
        span.textStart = uint32_t(close == std::string_view::npos ? marker.size()
                                                                  : marker.size() + close + kExtraCommentClose.size());
        span.textLength = uint32_t(line.size() - span.textStart);
        return span;
    }
    if (!marker.empty()) {
        span.kind = marker == kClassMarker || marker == kMethodMarker ? RowKind::Heading : RowKind::Plain;
        span.textStart = uint32_t(marker.size());
        span.textLength = uint32_t(line.size() - marker.size());
        return span;
    }
    const size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::string_view t = line.substr(indent);
    const bool closes = t.find("*/") != std::string_view::npos;
    if (startsWith(t, "/*")) {
        span.kind = RowKind::BlockComment;
        if (!closes)
            inBlockComment = true;
    } else if (inBlockComment) {
        span.kind = RowKind::BlockComment;
        if (closes)
            inBlockComment = false;
    } else if (startsWith(t, "//")) {
        span.kind = RowKind::LineComment;
    }
    span.indent = uint32_t(indent);
    span.textStart = uint32_t(indent);
    span.textLength = uint32_t(t.size());
    return span;
}

bool ScanListingPart(const char* data, size_t length, bool blockCommentOpen,
                     const std::function<void(const LineSpan&, const char*)>& sink)
{
    // Markers are ASCII, which decoding leaves in place, so the rows can be
    // classed on the bytes and decoded later, or never.
    bool inBlockComment = blockCommentOpen;
    std::string stripped;
    size_t start = 0;
    for (;;) {
        const auto* feed = static_cast<const char*>(std::memchr(data + start, '\n', length - start));
        const size_t end = feed ? size_t(feed - data) : length;
        const char* base = data + start;
        std::string_view line(base, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        bool ownBytes = false;
        if (line.find('\r') != std::string_view::npos) {
            // A carriage return inside the line vanishes from its text.
            stripped.assign(line);
            stripped.erase(std::remove(stripped.begin(), stripped.end(), '\r'), stripped.end());
            line = stripped;
            base = stripped.data();
            ownBytes = true;
        }
        LineSpan span = ScanListingLine(line, inBlockComment);
        span.lineStart = size_t(base - data);
        span.ownBytes = ownBytes;
        sink(span, base);
        if (!feed)
            return inBlockComment;
        start = end + 1;
    }
}

bool BlockCommentOpenAfter(const char* data, size_t length)
{
    // The parser's comment test alone, as a plain loop: it runs before the
    // second half of a long listing can start.
    bool open = false;
    std::string stripped;
    size_t start = 0;
    for (;;) {
        const auto* feed = static_cast<const char*>(std::memchr(data + start, '\n', length - start));
        const size_t end = feed ? size_t(feed - data) : length;
        std::string_view line(data + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos) {
            stripped.assign(line);
            stripped.erase(std::remove(stripped.begin(), stripped.end(), '\r'), stripped.end());
            line = stripped;
        }
        if (MarkerAt(line).empty()) {
            const std::string_view t = line.substr(std::min(line.find_first_not_of(' '), line.size()));
            if (startsWith(t, "/*")) {
                if (t.find("*/") == std::string_view::npos)
                    open = true;
            } else if (open && t.find("*/") != std::string_view::npos) {
                open = false;
            }
        }
        if (!feed)
            return open;
        start = end + 1;
    }
}

QString LineSpan::text(const char* base) const
{
    if (textStart == indent)
        return DecodeMutf8(base, indent + size_t(textLength));
    if (indent == 0)  // a marker line: only what follows the marker
        return DecodeMutf8(base + textStart, textLength);
    QString text = DecodeMutf8(base, indent);
    text += DecodeMutf8(base + textStart, textLength);
    return text;
}

void ParseListingPart(const char* data, size_t length, bool blockCommentOpen,
                      const std::function<void(ListingRow&&)>& sink)
{
    ScanListingPart(data, length, blockCommentOpen, [&](const LineSpan& span, const char* base) {
        ListingRow row;
        row.kind = span.kind;
        row.text = span.text(base);
        if (span.commentStart)
            row.extraComment = DecodeMutf8(base + span.commentStart, span.commentLength);
        if (span.kind == RowKind::Heading)
            row.heading = DecodeMutf8(base + span.textStart, span.textLength);
        sink(std::move(row));
    });
}

std::vector<ListingRow> ParseListing(const QByteArray& bytes)
{
    std::vector<ListingRow> rows;
    ParseListing(bytes, [&rows](ListingRow&& row) { rows.push_back(std::move(row)); });
    return rows;
}

} // namespace corvane
