#include "gui/ListingModel.h"

#include "base/Mutf8.h"
#include "listing/ListingSearch.h"

#include <QtCore/QFile>
#include <QtGui/QBrush>

#include <algorithm>
#include <cstring>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace corvane {

namespace {

// The most of one listing that is shown; row offsets are 32-bit.
constexpr qint64 kMaxShownBytes = qint64(1) << 30;
// Listing lines are rarely shorter on average; room for rows is made by it.
constexpr size_t kShortestTypicalLine = 24;
// The file is read in pieces of this size.
constexpr qint64 kReadPiece = qint64(256) << 10;

const QVariant& brushFor(RowKind kind)
{
    static const QVariant heading = QBrush(QColor(128, 139, 237));
    static const QVariant blockComment = QBrush(QColor(205, 139, 0));
    static const QVariant lineComment = QBrush(QColor(205, 139, 51));
    static const QVariant none;
    switch (kind) {
    case RowKind::Heading: return heading;
    case RowKind::BlockComment: return blockComment;
    case RowKind::LineComment: return lineComment;
    case RowKind::Plain: break;
    }
    return none;
}

// Fresh memory is brought in one page at a time as it is first written, which
// costs more than the copy itself; asking for all of it at once costs little.
void PrepareMemory(char* data, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t last = (uintptr_t(data) + size) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);  // a hint: failure is fine
#else
    (void)data;
    (void)size;
#endif
}

} // namespace

// Classes a listing line by line, as its bytes become available: markers are
// ASCII, which decoding leaves in place, so rows are classed on the bytes and
// decoded later, or never.
class ListingModel::Classifier {
public:
    // expectedSize: the listing's length, from which room for its rows is made at once.
    explicit Classifier(const char* data, size_t expectedSize = 0) : data(data)
    {
        rows.reserve(expectedSize / kShortestTypicalLine + 1);
        PrepareMemory(reinterpret_cast<char*>(rows.data()), rows.capacity() * sizeof(Row));
    }

    // Classes every whole line of data[0, available); the last line of the
    // listing also ends where the listing does.
    void ClassifyUpTo(size_t available, bool whole)
    {
        while (start <= available && !finished) {
            const auto* feed = static_cast<const char*>(std::memchr(data + start, '\n', available - start));
            if (!feed && !whole)
                return;
            const size_t end = feed ? size_t(feed - data) : available;
            AddLine(start, end);
            start = end + 1;
            finished = !feed;
        }
    }

    std::vector<Row> rows;
    std::unordered_map<int, DecodedRow> decoded;
    std::vector<Heading> headings;

private:
    void AddLine(size_t lineStart, size_t lineEnd)
    {
        std::string_view line(data + lineStart, lineEnd - lineStart);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        Row row;
        row.lineStart = uint32_t(lineStart);
        row.blockCommentBefore = open;
        const int index = int(rows.size());
        if (line.find('\r') == std::string_view::npos) {
            const LineSpan span = ScanListingLine(line, open);
            row.kind = span.kind;
            if (span.kind == RowKind::Heading)
                headings.push_back({DecodeMutf8(line.data() + span.textStart, span.textLength), index});
        } else {
            // A carriage return inside the line vanishes from its text.
            std::string stripped(line);
            stripped.erase(std::remove(stripped.begin(), stripped.end(), '\r'), stripped.end());
            const LineSpan span = ScanListingLine(stripped, open);
            row.kind = span.kind;
            row.decoded = true;
            const char* base = stripped.data();
            decoded.emplace(index, DecodedRow{span.text(base), span.commentStart
                                                                   ? DecodeMutf8(base + span.commentStart,
                                                                                 span.commentLength)
                                                                   : QString()});
            if (span.kind == RowKind::Heading)
                headings.push_back({DecodeMutf8(base + span.textStart, span.textLength), index});
        }
        rows.push_back(row);
    }

    const char* data;
    size_t start = 0;
    bool open = false;
    bool finished = false;
};

ListingModel::ListingModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

QByteArray ListingModel::Show(QByteArray listing, const QString& newTitle, Classifier&& classified)
{
    beginResetModel();
    std::swap(bytes, listing);
    title = newTitle;
    rows = std::move(classified.rows);
    decodedRows = std::move(classified.decoded);
    headingList = std::move(classified.headings);
    endResetModel();
    return listing;
}

QByteArray ListingModel::SetListing(QByteArray listing, const QString& newTitle)
{
    Classifier classifier(listing.constData(), size_t(listing.size()));
    classifier.ClassifyUpTo(size_t(listing.size()), true);
    return Show(std::move(listing), newTitle, std::move(classifier));
}

// A long file is read by a helper thread, piece by piece, while this thread
// classes the lines of the pieces already read: the time goes into bringing
// the bytes in, and the classing is done by the time they are.
QByteArray ListingModel::Load(QFile& file, const QString& newTitle, QByteArray spare)
{
    const qint64 size = std::min(file.size(), kMaxShownBytes);
    QByteArray listing = std::move(spare);
    listing.resize(qsizetype(size));
    char* data = listing.data();
    if (size <= kReadPiece) {
        if (file.read(data, size) != size)
            listing.clear();  // changed under us: show what could not be read as empty
        return SetListing(std::move(listing), newTitle);
    }
    PrepareMemory(data, size_t(size));

    std::mutex mutex;
    std::condition_variable more;
    qint64 available = 0;
    bool readFailed = false;
    std::thread reader([&] {
        for (qint64 at = 0; at < size;) {
            const qint64 got = file.read(data + at, std::min(kReadPiece, size - at));
            std::lock_guard<std::mutex> lock(mutex);
            if (got <= 0) {
                readFailed = true;
                available = size;
            } else {
                available = at += got;
            }
            more.notify_one();
            if (readFailed)
                return;
        }
    });
    Classifier classifier(data, size_t(size));
    for (qint64 seen = 0; seen < size;) {
        std::unique_lock<std::mutex> lock(mutex);
        more.wait(lock, [&] { return available > seen; });
        seen = available;
        const bool failed = readFailed;
        lock.unlock();
        if (failed)
            break;
        classifier.ClassifyUpTo(size_t(seen), seen == size);
    }
    reader.join();
    if (readFailed) {  // changed under us: show what could not be read as empty
        listing.clear();
        classifier = Classifier(listing.constData());
        classifier.ClassifyUpTo(0, true);
    } else if (size == 0) {
        classifier.ClassifyUpTo(0, true);
    }
    return Show(std::move(listing), newTitle, std::move(classifier));
}

void ListingModel::Clear(const QString& newTitle)
{
    beginResetModel();
    bytes.clear();
    title = newTitle;
    rows.clear();
    decodedRows.clear();
    headingList.clear();
    endResetModel();
}

int ListingModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int ListingModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

// The bytes of a row's line, without its line end.
std::string_view ListingModel::Line(int r) const
{
    const size_t start = rows[size_t(r)].lineStart;
    const size_t end = size_t(r) + 1 < rows.size() ? rows[size_t(r) + 1].lineStart - 1 : size_t(bytes.size());
    std::string_view line(bytes.constData() + start, end - start);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

LineSpan ListingModel::Span(int r) const
{
    bool open = rows[size_t(r)].blockCommentBefore;
    return ScanListingLine(Line(r), open);
}

QString ListingModel::RowText(int r) const
{
    if (r < 0 || size_t(r) >= rows.size())
        return {};
    if (rows[size_t(r)].decoded)
        return decodedRows.at(r).text;
    return Span(r).text(Line(r).data());
}

QString ListingModel::ExtraComment(int r) const
{
    if (r < 0 || size_t(r) >= rows.size())
        return {};
    if (rows[size_t(r)].decoded)
        return decodedRows.at(r).comment;
    const LineSpan span = Span(r);
    if (span.commentStart == 0)
        return {};
    return DecodeMutf8(Line(r).data() + span.commentStart, span.commentLength);
}

RowKind ListingModel::Kind(int r) const
{
    return r >= 0 && size_t(r) < rows.size() ? rows[size_t(r)].kind : RowKind::Plain;
}

QVariant ListingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || size_t(index.row()) >= rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return RowText(index.row());
    case Qt::ForegroundRole:
        return brushFor(rows[size_t(index.row())].kind);
    case ExtraCommentRole:
        return ExtraComment(index.row());
    case RowKindRole:
        return int(rows[size_t(index.row())].kind);
    default:
        return {};
    }
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

std::optional<int> ListingModel::LabelRowFor(int row) const
{
    const QString text = RowText(row);
    if (!text.contains(QLatin1String("goto _")))
        return std::nullopt;
    const qsizetype start = text.indexOf(QLatin1Char('_'));
    const qsizetype end = text.indexOf(QLatin1Char(';'), start);
    const QString target = QStringLiteral("    ") + text.mid(start, end < 0 ? -1 : end - start) + QLatin1Char(':');

    // Labels stand inside the clicked method, which empty rows bound on both sides.
    const auto scan = [&](int step) -> std::optional<int> {
        for (int r = row + step; r >= 0 && r < rowCount(); r += step) {
            const QString candidate = RowText(r);
            if (candidate.isEmpty())
                break;
            if (candidate == target)
                return r;
        }
        return std::nullopt;
    };
    const std::optional<int> above = scan(-1);
    return above ? above : scan(+1);
}

std::optional<int> ListingModel::Find(const QString& text, int start, int step) const
{
    return FindWrapping(rowCount(), start, step,
                        [&](int r) { return RowText(r).contains(text, Qt::CaseInsensitive); });
}

} // namespace corvane
