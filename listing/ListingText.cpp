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

std::vector<ListingRow> ParseListing(const QByteArray& bytes)
{
    std::vector<ListingRow> rows;
    ParseListing(bytes, [&rows](ListingRow&& row) { rows.push_back(std::move(row)); });
    return rows;
}

} // namespace corvane
