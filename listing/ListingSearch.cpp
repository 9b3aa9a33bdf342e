#include "listing/ListingSearch.h"

#include "base/Mutf8.h"
#include "listing/ListingText.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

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

} // namespace corvane
