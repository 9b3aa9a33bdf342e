// Searching listings: the wrap-around search over the rows of one listing, and
// the search of every listing of a folder for the lines that hold a text.
#pragma once

#include "base/CaselessAsciiFinder.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// The first of count positions, from start on, one step (+1 or -1) at a time
// and around the end, at which matches holds; every position is tested once.
template <typename Matches> std::optional<int> FindWrapping(int count, int start, int step, Matches&& matches)
{
    if (count <= 0 || start < 0 || start >= count)
        return std::nullopt;
    int s = start;
    do {
        if (matches(s))
            return s;
        s = (s + step + count) % count;
    } while (s != start);
    return std::nullopt;
}

// Indices of the lines (split as SplitListingLines splits) whose decoded text
// contains needle, case-sensitive, each line once. Searches the bytes: the
// needle is encoded as the listing stores text, so no line is decoded.
QList<int> FindLinesContaining(const QByteArray& listing, const QString& needle);

struct ListingLineHit {
    QString fileName;  // the listing file, without its folder
    int line = 0;      // from 0, as the listing view numbers its rows
};

// Every line of every file in folder that contains needle (case-sensitive),
// grouped by file in the folder's own order; progress(done, total) now and
// then. A file that cannot be read holds no line.
std::vector<ListingLineHit> SearchListingFolder(const QString& folder, const QString& needle,
                                                const std::function<void(int, int)>& progress = {});

// What "search everywhere" looks for in the rows of listings: a text,
// ignoring case, or a regular expression.
class RowMatcher {
public:
    RowMatcher(const QString& pattern, bool regularExpression);
    // An empty text or a regular expression that does not compile matches nothing.
    bool isValid() const;
    QString error() const;
    // Where the first match in text starts, and its length; nullopt for none.
    std::optional<std::pair<qsizetype, qsizetype>> Find(const QString& text) const;
    // How the rows of a listing file are best searched: not at all, when no
    // row can match; by their bytes first, when a row matches only if its
    // bytes hold the text (ASCII letters of either case alike), so that only
    // those rows are decoded; or every row decoded and matched (always so
    // for an expression, and for a text of other than printable ASCII).
    enum class FileSearch { None, RowBytes, EveryRow };
    FileSearch HowToSearch(const char* bytes, size_t length) const;
    bool MayMatchIn(const char* bytes, size_t length) const { return HowToSearch(bytes, length) != FileSearch::None; }
    // Whether bytes hold the text, and where it first stands in them from
    // `from` on (npos for nowhere), ASCII letters of either case alike; only
    // for a file searched by FileSearch::RowBytes.
    bool BytesHold(std::string_view bytes) const;
    size_t FindInBytes(std::string_view bytes, size_t from) const { return asciiFinder.Find(bytes, from); }

private:
    QString text;
    QRegularExpression expression;
    bool regular;
    QByteArray asciiText;  // the text as bytes, when it is printable ASCII and not an expression
    CaselessAsciiFinder asciiFinder;  // finds asciiText
};

// Every row of the listing files that matcher matches, in file and row
// order, as the listing view shows the rows: found(file, row, text, match)
// for each. carryOn(done) is asked after each file; false stops the search,
// as does found returning false. A file that cannot be read holds no row:
// unreadable(file, why) says so in its place. The files are searched on
// every core: the three are called from any of the search's threads, but
// one call at a time and in that order.
void SearchListingFiles(const std::vector<QString>& files, const RowMatcher& matcher,
                        const std::function<bool(size_t file, int row, const QString& text,
                                                 std::pair<qsizetype, qsizetype> match)>& found,
                        const std::function<bool(size_t done)>& carryOn,
                        const std::function<void(size_t file, const QString& why)>& unreadable = {});

} // namespace corvane
