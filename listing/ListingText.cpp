#include "listing/ListingText.h"

#include "base/ListingFormat.h"
#include "base/Mutf8.h"

#include <algorithm>
#include <cstring>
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

} // namespace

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
        LineSpan span;
        if (line.find('\r') != std::string_view::npos) {
            // A carriage return inside the line vanishes from its text.
            stripped.assign(line);
            stripped.erase(std::remove(stripped.begin(), stripped.end(), '\r'), stripped.end());
            line = stripped;
            base = stripped.data();
            span.ownBytes = true;
        }
        span.lineStart = size_t(base - data);
        const size_t indent = std::min(line.find_first_not_of(' '), line.size());
        span.indent = uint32_t(indent);
        std::string_view t = line.substr(indent);
        size_t textStart = indent;
        const auto drop = [&](std::string_view marker) {
            t.remove_prefix(marker.size());
            textStart += marker.size();
        };
        const bool closes = t.find("*/") != std::string_view::npos;
        if (startsWith(t, kExtraCommentOpen)) {
            drop(kExtraCommentOpen);
            const size_t close = t.find(kExtraCommentClose);
            // Without a closing marker both the comment and the row text are the rest.
            span.commentStart = uint32_t(textStart);
            span.commentLength = uint32_t(close == std::string_view::npos ? t.size() : close);
            if (close != std::string_view::npos) {
                t.remove_prefix(close + kExtraCommentClose.size());
                textStart += close + kExtraCommentClose.size();
            }
        } else if (startsWith(t, "/*")) {
            span.kind = RowKind::BlockComment;
            if (!closes)
                inBlockComment = true;
        } else if (inBlockComment) {
            span.kind = RowKind::BlockComment;
            if (closes)
                inBlockComment = false;
        } else if (startsWith(t, "//")) {
            span.kind = RowKind::LineComment;
        } else if (startsWith(t, kClassMarker)) {
            drop(kClassMarker);
            span.kind = RowKind::Heading;
        } else if (startsWith(t, kClassStartMarker)) {
            drop(kClassStartMarker);
        } else if (startsWith(t, kMethodMarker)) {
            drop(kMethodMarker);
            span.kind = RowKind::Heading;
        } else if (startsWith(t, kClassEndMarker)) {
            drop(kClassEndMarker);
        }
        span.textStart = uint32_t(textStart);
        span.textLength = uint32_t(t.size());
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
        const std::string_view t = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        if (startsWith(t, "/*")) {
            if (t.find("*/") == std::string_view::npos)
                open = true;
        } else if (open && !startsWith(t, kExtraCommentOpen) && t.find("*/") != std::string_view::npos) {
            open = false;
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

QList<int> FindLinesContaining(const QByteArray& listing, const QString& needle)
{
    QList<int> hits;
    if (needle.contains(QLatin1Char('\r')))
        return hits;  // lines hold no carriage return once read
    if (needle.contains(QChar(QChar::ReplacementCharacter))) {
        // Text that stands for undecodable bytes has no bytes to look for.
        const QStringList lines = SplitListingLines(listing);
        for (int k = 0; k < lines.size(); ++k) {
            if (lines.at(k).contains(needle))
                hits << k;
        }
        return hits;
    }
    // A carriage return inside a line vanishes from its text: take them all
    // out first when there is one (a string constant may hold one).
    QByteArray stripped;
    const char* p = listing.constData();
    size_t n = size_t(listing.size());
    for (const char* at = p; (at = static_cast<const char*>(std::memchr(at, '\r', size_t(p + n - at)))); ++at) {
        if (at + 1 < p + n && at[1] != '\n') {
            stripped.resize(listing.size());
            stripped.resize(std::remove_copy(listing.begin(), listing.end(), stripped.begin(), '\r')
                            - stripped.begin());
            p = stripped.constData();
            n = size_t(stripped.size());
            break;
        }
    }

    const QByteArray key = EncodeMutf8(needle);
    int line = 0;
    size_t lineStart = 0;
    const auto advanceTo = [&](size_t position) {
        const char* from = p + lineStart;
        const char* to = p + position;
        const auto feeds = std::count(from, to, '\n');
        if (feeds > 0) {
            line += int(feeds);
            lineStart = size_t(static_cast<const char*>(memrchr(from, '\n', size_t(to - from))) - p) + 1;
        }
    };
    if (key.isEmpty()) {  // every line holds the empty text
        advanceTo(n);
        for (int k = 0; k <= line; ++k)
            hits << k;
        return hits;
    }
    size_t from = 0;
    while (from < n) {
        const void* found = memmem(p + from, n - from, key.constData(), size_t(key.size()));
        if (!found)
            break;
        const size_t at = size_t(static_cast<const char*>(found) - p);
        advanceTo(at);
        hits << line;
        const void* end = std::memchr(p + at, '\n', n - at);
        if (!end)
            break;
        from = size_t(static_cast<const char*>(end) - p) + 1;
    }
    return hits;
}

std::vector<ListingRow> ParseListing(const QByteArray& bytes)
{
    std::vector<ListingRow> rows;
    ParseListing(bytes, [&rows](ListingRow&& row) { rows.push_back(std::move(row)); });
    return rows;
}

} // namespace corvane
