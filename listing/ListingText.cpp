#include "listing/ListingText.h"

#include "dex/Mutf8.h"

namespace corvane {

namespace {

const QLatin1String kExtraOpen("<DEF_EXTRA_COMMENT>");
const QLatin1String kExtraClose("<_DEF_EXTRA_COMMENT>");
const QLatin1String kClass("<DEF_CLASS>");
const QLatin1String kClassStart("<DEF_CLASS_START>");
const QLatin1String kMethod("<DEF_METHOD>");
const QLatin1String kClassEnd("<DEF_CLASS_END>");

} // namespace

QStringList SplitListingLines(const QByteArray& bytes)
{
    // Carriage returns are dropped, as a text-mode read drops them; line feeds
    // end lines. So the CR alone after a listing's last line adds no row.
    QString text = DecodeMutf8(bytes);
    text.remove(QLatin1Char('\r'));
    return text.split(QLatin1Char('\n'));
}

std::vector<ListingRow> ParseListing(const QByteArray& bytes)
{
    const QStringList lines = SplitListingLines(bytes);
    std::vector<ListingRow> rows(size_t(lines.size()));
    bool inBlockComment = false;
    for (qsizetype r = 0; r < lines.size(); ++r) {
        const QString& line = lines.at(r);
        ListingRow& row = rows[size_t(r)];
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent) == QLatin1Char(' '))
            ++indent;
        QStringView t = QStringView(line).mid(indent);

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
        row.text.reserve(indent + t.size());
        row.text = line.left(indent);
        row.text.append(t);
    }
    return rows;
}

} // namespace corvane
