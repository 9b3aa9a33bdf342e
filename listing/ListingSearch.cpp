#include "listing/ListingSearch.h"

#include "base/Mutf8.h"
#include "listing/ListingText.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QObject>

#include <algorithm>
#include <cstring>

namespace corvane {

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

std::vector<ListingLineHit> SearchListingFolder(const QString& folder, const QString& needle,
                                                const std::function<void(int, int)>& progress)
{
    std::vector<ListingLineHit> hits;
    if (folder.isEmpty() || !QDir(folder).exists())
        return hits;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Unsorted);
    for (int f = 0; f < files.size(); ++f) {
        QFile file(QDir(folder).filePath(files.at(f)));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        for (int line : FindLinesContaining(bytes, needle))
            hits.push_back({files.at(f), line});
        if (progress && f % 32 == 0)
            progress(f, int(files.size()));
    }
    if (progress)
        progress(int(files.size()), int(files.size()));
    return hits;
}

RowMatcher::RowMatcher(const QString& pattern, bool regularExpression)
    : text(pattern)
    , regular(regularExpression)
{
    if (regular)
        expression = QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

bool RowMatcher::isValid() const
{
    return !text.isEmpty() && (!regular || expression.isValid());
}

QString RowMatcher::error() const
{
    if (text.isEmpty())
        return QObject::tr("Nothing to search for");
    return regular && !expression.isValid() ? expression.errorString() : QString();
}

std::optional<std::pair<qsizetype, qsizetype>> RowMatcher::Find(const QString& row) const
{
    if (!regular) {
        const qsizetype at = row.indexOf(text, 0, Qt::CaseInsensitive);
        return at < 0 ? std::nullopt : std::optional(std::pair(at, text.size()));
    }
    const QRegularExpressionMatch match = expression.match(row);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair(match.capturedStart(), match.capturedLength());
}

void SearchListingFiles(const std::vector<QString>& files, const RowMatcher& matcher,
                        const std::function<bool(size_t, int, const QString&, std::pair<qsizetype, qsizetype>)>& found,
                        const std::function<bool(size_t)>& carryOn)
{
    if (!matcher.isValid())
        return;
    for (size_t f = 0; f < files.size(); ++f) {
        QFile file(files[f]);
        if (!files[f].isEmpty() && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            int row = 0;
            bool stop = false;
            ParseListingPart(bytes.constData(), size_t(bytes.size()), false, [&](ListingRow&& shown) {
                if (!stop) {
                    if (const auto match = matcher.Find(shown.text); match && !found(f, row, shown.text, *match))
                        stop = true;
                }
                ++row;
            });
            if (stop)
                return;
        }
        if (!carryOn(f + 1))
            return;
    }
}

} // namespace corvane
