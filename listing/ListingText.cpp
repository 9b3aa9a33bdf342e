#include "listing/ListingText.h"

#include "dex/Mutf8.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

const QLatin1String kExtraOpen("<DEF_EXTRA_COMMENT>");
const QLatin1String kExtraClose("<_DEF_EXTRA_COMMENT>");
const QLatin1String kClass("<DEF_CLASS>");
const QLatin1String kClassStart("<DEF_CLASS_START>");
const QLatin1String kMethod("<DEF_METHOD>");
const QLatin1String kClassEnd("<DEF_CLASS_END>");

} // namespace

namespace {

// Calls line(text) with every line, decoded: carriage returns are dropped, as
// a text-mode read drops them, and line feeds end lines, so the CR alone after
// a listing's last line adds no line. Lines are decoded one by one: a listing
// of several megabytes is never held as one decoded text.
template <typename Line> void forEachLine(const QByteArray& bytes, Line line)
{
    const char* p = bytes.constData();
    const size_t n = size_t(bytes.size());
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
    forEachLine(bytes, [&](QString&& text) { lines << std::move(text); });
    return lines;
}

void ParseListing(const QByteArray& bytes, const std::function<void(ListingRow&&)>& sink)
{
    bool inBlockComment = false;
    forEachLine(bytes, [&](QString&& decoded) {
        const QStringView line(decoded);
        ListingRow row;
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent) == QLatin1Char(' '))
            ++indent;
        QStringView t = line.mid(indent);

        if (t.startsWith(kExtraOpen)) {
            const QStringView rest = t.mid(kExtraOpen.size());
            const qsizetype close = rest.indexOf(kExtraClose);
            // Without a closing marker both the comment and the row text are the rest.
            row.extraComment = (close < 0 ? rest : rest.left(close)).toString();
            t = close < 0 ? rest : rest.mid(close + kExtraClose.size());
        } else if (t.startsWith(QLatin1String("/*"))) {
            row.kind = RowKind::BlockComment;
            if (!t.contains(QLatin1String("*/")))
                inBlockComment = true;
        } else if (inBlockComment) {
            row.kind = RowKind::BlockComment;
            if (t.contains(QLatin1String("*/")))
                inBlockComment = false;
        } else if (t.startsWith(QLatin1String("//"))) {
            row.kind = RowKind::LineComment;
        } else if (t.startsWith(kClass)) {
            t = t.mid(kClass.size());
            row.kind = RowKind::Heading;
            row.heading = t.toString();
        } else if (t.startsWith(kClassStart)) {
            t = t.mid(kClassStart.size());
        } else if (t.startsWith(kMethod)) {
            t = t.mid(kMethod.size());
            row.kind = RowKind::Heading;
            row.heading = t.toString();
        } else if (t.startsWith(kClassEnd)) {
            t = t.mid(kClassEnd.size());
        }
        if (t.size() + indent == line.size()) {
            row.text = std::move(decoded);
        } else {
            row.text.reserve(indent + t.size());
            row.text.append(line.left(indent));
            row.text.append(t);
        }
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
