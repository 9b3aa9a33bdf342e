#include "listing/ListingSearch.h"

#include "base/ListingFormat.h"
#include "base/Mutf8.h"
#include "base/Threads.h"
#include "listing/ListingText.h"

#include <QtCore/QDir>
#include <QtCore/QObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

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
        const Expected<QByteArray> bytes = ReadListingText(QDir(folder).filePath(files.at(f)));
        for (int line : FindLinesContaining(bytes ? *bytes : QByteArray(), needle))
            hits.push_back({files.at(f), line});
        if (progress && f % 32 == 0)
            progress(f, int(files.size()));
    }
    if (progress)
        progress(int(files.size()), int(files.size()));
    return hits;
}

namespace {

bool holds(std::string_view bytes, std::string_view part) { return bytes.find(part) != std::string_view::npos; }

// Whether a carriage return stands anywhere but before a line feed or at
// the end: one that ends a line (the listing's line end) or the file is no
// part of a row's text; one inside a line is dropped from it. Nearly every
// line ends in one, so the bytes are tested in blocks without a branch,
// which the compiler does 16 or more at a time, rather than stopping at
// each carriage return.
bool holdsCarriageReturnInsideALine(std::string_view bytes)
{
    constexpr size_t kBlock = 4096;
    for (size_t block = 0; block + 1 < bytes.size(); block += kBlock) {
        const size_t end = std::min(bytes.size() - 1, block + kBlock);
        unsigned char inside = 0;
        for (size_t k = block; k < end; ++k)
            inside |= (bytes[k] == '\r') & (bytes[k + 1] != '\n');
        if (inside)
            return true;
    }
    return false;
}

// Whether bytes hold the lead byte of an overlong form: 0xC1 always, 0xC0
// unless it starts the listing's own encoding of U+0000 (0xC0 0x80), 0xE0
// before a byte below 0xA0. One memchr pass per lead byte: find_first_of
// with a set of bytes calls memchr once per byte of the file.
bool holdsOverlongForm(std::string_view bytes)
{
    const auto leads = [bytes](char lead, const auto& isOverlong) {
        for (size_t at = bytes.find(lead); at != std::string_view::npos; at = bytes.find(lead, at + 1)) {
            if (isOverlong(at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0))
                return true;
        }
        return false;
    };
    return bytes.find('\xC1') != std::string_view::npos
        || leads('\xC0', [](unsigned char next) { return next != 0x80; })
        || leads('\xE0', [](unsigned char next) { return next < 0xA0; });
}

// Whether a row's text can hold a printable ASCII character that is not that
// very byte of the file: a carriage return inside a line vanishes from its
// text, joining what stood around it; an overlong form decodes to ASCII; and
// the Kelvin sign and the long s fold to 'k' and 's' when case is ignored.
bool decodesToOtherAscii(std::string_view bytes, const QByteArray& needle)
{
    if (holdsCarriageReturnInsideALine(bytes) || holdsOverlongForm(bytes))
        return true;
    const auto needs = [&](char letter) { return needle.contains(letter) || needle.contains(char(letter - 32)); };
    return (needs('k') && holds(bytes, "\xE2\x84\xAA")) || (needs('s') && holds(bytes, "\xC5\xBF"));
}

// Where the row text of the line holding position at resumes after the
// extra comment at resumes, when at lies in that comment (or its markers);
// npos when at lies in row text.
size_t afterExtraComment(std::string_view file, size_t at)
{
    const size_t feed = at == 0 ? std::string_view::npos : file.rfind('\n', at - 1);
    const size_t lineAt = feed == std::string_view::npos ? 0 : feed + 1;
    if (file.substr(lineAt, kExtraCommentOpen.size()) != kExtraCommentOpen)
        return std::string_view::npos;
    const size_t end = std::min(file.find('\n', at), file.size());
    const size_t close = file.substr(0, end).find(kExtraCommentClose, lineAt + kExtraCommentOpen.size());
    if (close == std::string_view::npos)
        return std::string_view::npos;  // then the rest of the line is its text too
    const size_t textAt = close + kExtraCommentClose.size();
    return at < textAt ? textAt : std::string_view::npos;
}

// The text as bytes when the search is for a text of printable ASCII; else nothing.
QByteArray asciiTextOf(const QString& pattern, bool regularExpression)
{
    const bool printable =
        std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    return !regularExpression && printable ? pattern.toLatin1() : QByteArray();
}

} // namespace

RowMatcher::RowMatcher(const QString& pattern, bool regularExpression)
    : text(pattern)
    , regular(regularExpression)
    , asciiText(asciiTextOf(pattern, regularExpression))
    , asciiFinder(std::string_view(asciiText.constData(), size_t(asciiText.size())))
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

RowMatcher::FileSearch RowMatcher::HowToSearch(const char* bytes, size_t length) const
{
    if (asciiText.isEmpty())
        return FileSearch::EveryRow;
    const std::string_view file(bytes, length);
    if (decodesToOtherAscii(file, asciiText))
        return FileSearch::EveryRow;
    // A hit in an extra comment is not one: the search goes on after it.
    for (size_t at = asciiFinder.Find(file); at != std::string_view::npos;) {
        const size_t resume = afterExtraComment(file, at);
        if (resume == std::string_view::npos)
            return FileSearch::RowBytes;
        at = asciiFinder.Find(file, resume);
    }
    return FileSearch::None;
}

bool RowMatcher::BytesHold(std::string_view bytes) const
{
    return asciiFinder.Find(bytes) != std::string_view::npos;
}

namespace {

// The bytes a row's text is decoded from: its indentation and its text when
// they stand together, as on most lines; else its text alone when it has no
// indentation (after a marker or an extra comment); else everything up to the
// text's end, which holds both.
std::string_view rowBytes(const LineSpan& span, const char* base)
{
    if (span.indent == 0)
        return {base + span.textStart, span.textLength};
    return {base, size_t(span.textStart) + span.textLength};
}

struct RowHit {
    int row = 0;
    QString text;
    std::pair<qsizetype, qsizetype> match;
};

// What the search of one file found, or why it could not be read.
struct FileHits {
    std::vector<RowHit> rows;
    QString unreadable;
};

// Calls sink(row, span, base) for each line of a file searched by
// FileSearch::RowBytes on which the matcher's text stands, in order, as
// ScanListingPart classes it; the lines between are only counted. In such a
// file no carriage return stands inside a line, and the text, printable
// ASCII, never spans two lines.
template <typename Sink> void forEachLineHoldingText(std::string_view file, const RowMatcher& matcher, Sink&& sink)
{
    const char* p = file.data();
    int row = 0;
    size_t lineStart = 0;  // where line number row starts
    for (size_t at = matcher.FindInBytes(file, 0); at != std::string_view::npos;
         at = matcher.FindInBytes(file, lineStart)) {
        if (const auto feeds = std::count(p + lineStart, p + at, '\n'); feeds > 0) {
            row += int(feeds);
            lineStart = size_t(static_cast<const char*>(memrchr(p + lineStart, '\n', at - lineStart)) - p) + 1;
        }
        const auto* feed = static_cast<const char*>(std::memchr(p + at, '\n', file.size() - at));
        const size_t end = feed ? size_t(feed - p) : file.size();
        std::string_view line = file.substr(lineStart, end - lineStart);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        bool inBlockComment = false;  // a row's text is the same in a block comment or out of one
        sink(row, ScanListingLine(line, inBlockComment), p + lineStart);
        if (!feed)
            return;
        lineStart = end + 1;
        ++row;
    }
}

// The rows of the listing file at path that matcher matches, in row order.
// A file that cannot be read holds none.
FileHits matchingRows(const QString& path, const RowMatcher& matcher)
{
    FileHits found;
    if (path.isEmpty())
        return found;
    const Expected<QByteArray> read = ReadListingText(path);
    if (!read) {
        found.unreadable = QString::fromStdString(read.error());
        return found;
    }
    const QByteArray& bytes = *read;
    std::vector<RowHit>& hits = found.rows;
    const auto take = [&](int row, const LineSpan& span, const char* base) {
        QString text = span.text(base);
        if (const auto match = matcher.Find(text))
            hits.push_back({row, std::move(text), *match});
    };
    switch (matcher.HowToSearch(bytes.constData(), size_t(bytes.size()))) {
    case RowMatcher::FileSearch::None:
        break;
    case RowMatcher::FileSearch::RowBytes:
        // Most rows never hold the text: only the lines where it stands are read.
        forEachLineHoldingText({bytes.constData(), size_t(bytes.size())}, matcher,
                               [&](int row, const LineSpan& span, const char* base) {
                                   if (matcher.BytesHold(rowBytes(span, base)))
                                       take(row, span, base);
                               });
        break;
    case RowMatcher::FileSearch::EveryRow: {
        int row = 0;
        ScanListingPart(bytes.constData(), size_t(bytes.size()), false,
                        [&](const LineSpan& span, const char* base) { take(row++, span, base); });
        break;
    }
    }
    return found;
}

// Takes the hits of files searched side by side, in whatever order their
// searches end, and hands them on in file order, one caller at a time: a
// file's hits wait until every earlier file's have gone. A search is kept
// from running far ahead of the files still awaited, which bounds the hits
// held back behind a long file.
class FileOrder {
public:
    using Found = std::function<bool(size_t, int, const QString&, std::pair<qsizetype, qsizetype>)>;
    using CarryOn = std::function<bool(size_t)>;
    using Unreadable = std::function<void(size_t, const QString&)>;

    FileOrder(const Found& found, const CarryOn& carryOn, const Unreadable& unreadable)
        : found(found)
        , carryOn(carryOn)
        , unreadable(unreadable)
    {
    }

    // Waits while file lies too far ahead; false once the search stops.
    bool WaitForTurn(size_t file)
    {
        std::unique_lock guard(lock);
        turn.wait(guard, [&] { return stop || file < next + kMostAhead; });
        return !stop;
    }

    void Put(size_t file, FileHits&& hits)
    {
        std::lock_guard guard(lock);
        if (stop)
            return;
        if (file != next) {
            ahead.emplace(file, std::move(hits));
            return;
        }
        while (HandOn(next, hits)) {
            ++next;
            const auto waiting = ahead.find(next);
            if (waiting == ahead.end())
                break;
            hits = std::move(waiting->second);
            ahead.erase(waiting);
        }
        turn.notify_all();
    }

private:
    // How many files a search may start past the first whose hits are awaited.
    static constexpr size_t kMostAhead = 1024;

    // Whether the search goes on after file's hits.
    bool HandOn(size_t file, const FileHits& hits)
    {
        if (!hits.unreadable.isEmpty() && unreadable)
            unreadable(file, hits.unreadable);
        const bool goesOn = std::all_of(hits.rows.begin(), hits.rows.end(),
                                        [&](const RowHit& hit) { return found(file, hit.row, hit.text, hit.match); })
            && carryOn(file + 1);
        stop = !goesOn;
        return goesOn;
    }

    const Found& found;
    const CarryOn& carryOn;
    const Unreadable& unreadable;
    std::mutex lock;
    std::condition_variable turn;
    size_t next = 0;  // the file whose hits go next
    std::map<size_t, FileHits> ahead;  // hits of later files, searched already
    bool stop = false;
};

} // namespace

// Each file is searched alone, so the files are shared out among threads as
// they come free; this thread searches too.
void SearchListingFiles(const std::vector<QString>& files, const RowMatcher& matcher,
                        const std::function<bool(size_t, int, const QString&, std::pair<qsizetype, qsizetype>)>& found,
                        const std::function<bool(size_t)>& carryOn,
                        const std::function<void(size_t, const QString&)>& unreadable)
{
    if (!matcher.isValid())
        return;
    FileOrder order(found, carryOn, unreadable);
    std::atomic<size_t> nextFile{0};
    RunOnThreads(std::min(files.size(), CoreCount(~size_t(0))), [&](bool) {
        for (size_t f; (f = nextFile.fetch_add(1)) < files.size() && order.WaitForTurn(f);)
            order.Put(f, matchingRows(files[f], matcher));
    });
}

} // namespace corvane
