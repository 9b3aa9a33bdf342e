/*
 * Turns a listing's bytes into table rows. Load and SetListingText put the bytes in spare,
 * ShowSpare has one or two Classifiers split and class them, and Show swaps spare with bytes and
 * takes over the rows inside a model reset. After that a row's text is cut from bytes again at
 * each request, using the start and comment state its Row kept, so rows and bytes must change
 * together. The recorded and matched rows are made at the first request and kept until another
 * listing is shown or the model is cleared.
 */
#include "gui/ListingModel.h"

#include "base/Mutf8.h"
#include "listing/ListingFile.h"
#include "listing/ListingSearch.h"

#include <QtCore/QFile>
#include <QtGui/QBrush>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <thread>


namespace corvane {

namespace {

// The most of one listing that is shown; row offsets are 32-bit.
constexpr uint64_t kMaxShownBytes = uint64_t(1) << 30;
// Listing lines are rarely shorter on average; room for rows is made by it.
constexpr size_t kShortestTypicalLine = 24;
// The memory of a listing shown before is kept for the next one unless it is larger than this.
constexpr size_t kMaxSpareBytes = size_t(64) << 20;
// Listings longer than this are classed by two threads, one half each.
constexpr size_t kBytesForTwoThreads = size_t(1) << 20;

// The brushes are built once, at the first call, and returned by reference, as this runs for each
// row painted. A plain row gets an invalid variant, which leaves the colour to the palette.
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

} // namespace

// Classes the lines of a part of a listing that starts at a line start:
// markers are ASCII, which decoding leaves in place, so rows are classed on
// the bytes and decoded later, or never.
class ListingModel::Classifier {
public:
    Classifier(const char* data, size_t begin, size_t end) : data(data), begin(begin), end(end) {}

    // blockCommentOpen: whether a block comment is open where the part starts.
    void ClassifyAll(bool blockCommentOpen)
    {
        rows.clear();
        decoded.clear();
        headings.clear();
        rows.reserve((end - begin) / kShortestTypicalLine + 1);
        open = blockCommentOpen;
        // Each line feed ends a row and starts another, so "a\nb\n" gives three rows, starting at
        // 0, 2 and 4, the last one empty. An empty part still gives one row.
        for (size_t start = begin;;) {
            const auto* feed = static_cast<const char*>(std::memchr(data + start, '\n', end - start));
            const size_t lineEnd = feed ? size_t(feed - data) : end;
            AddLine(start, lineEnd);
            if (!feed)
                break;
            start = lineEnd + 1;
        }
    }

    bool blockCommentOpen() const { return open; }

    // The rows of the part that follows this one, after this part's rows.
    void Append(Classifier&& next)
    {
        // Row numbers in the second part count from its own start and are shifted here. The
        // lineStart offsets need no shift, since both parts measure them from the same data
        // pointer.
        const int offset = int(rows.size());
        rows.insert(rows.end(), next.rows.begin(), next.rows.end());
        for (auto& [row, texts] : next.decoded)
            decoded.emplace(offset + row, std::move(texts));
        for (Heading& heading : next.headings)
            headings.push_back({std::move(heading.text), offset + heading.row});
        open = next.open;
    }

    std::vector<Row, LargeAllocator<Row>> rows;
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
        // Taken before the scan below, which moves open on to the state after this line. Span
        // needs the state before it to read the line the same way later.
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
            // Both texts are decoded now because stripped ends with this branch, and the span's
            // offsets fit stripped, not the listing's bytes. A commentStart of 0 means that the
            // line has no extra comment.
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
    size_t begin;
    size_t end;
    bool open = false;
};

ListingModel::ListingModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ListingModel::Show(const QString& newTitle, Classifier&& classified)
{
    beginResetModel();
    // From here spare holds the listing shown before, and the new row offsets fit bytes. The swap
    // lies inside the reset so that no view reads old rows against new bytes.
    bytes.Swap(spare);
    title = newTitle;
    rows = std::move(classified.rows);
    decodedRows = std::move(classified.decoded);
    headingList = std::move(classified.headings);
    // Notes are keyed by row number and would land on unrelated lines of the new listing.
    notes.clear();
    endResetModel();
    if (spare.capacity() > kMaxSpareBytes)
        spare.Release();
}

void ListingModel::SetListingText(std::string_view listing, const QString& newTitle, RowsSource rows, RowsSource fileRows)
{
    const size_t size = std::min<uint64_t>(listing.size(), kMaxShownBytes);
    char* data = spare.Resize(size);
    // Without memory for the copy, the listing is shown as an empty one, under its title.
    if (data)
        std::memcpy(data, listing.data(), size);
    else
        spare.Resize(0);
    ShowSpare(newTitle, std::move(rows), std::move(fileRows));
}

Expected<void> ListingModel::Load(const QString& path, const QString& newTitle, RowsSource rows)
{
    // The file is read straight into spare, so a failed read leaves bytes, rows and the row
    // sources as they were.
    const Expected<size_t> read = ReadListingFile(QFile::encodeName(path).toStdString(), kMaxShownBytes,
                                                  [this](size_t size) { return spare.Resize(size); });
    if (!read)
        return Error{read.error()};
    ShowSpare(newTitle, std::move(rows));
    return {};
}

// A long listing is classed in two halves side by side. The second half is
// classed as if no block comment were open where it starts, which is nearly
// always so; when the first half ends inside one, the second is classed again.
void ListingModel::ShowSpare(const QString& newTitle, RowsSource rows, RowsSource fileRows)
{
    // The sources and what was made from the old ones are replaced before Show, since views may
    // ask for rows as soon as the reset ends.
    rowsSource = std::move(rows);
    recordedRows.reset();
    fileRowsSource = std::move(fileRows);
    matchedRows.reset();
    const char* data = spare.data();
    const size_t size = spare.size();
    // The split is moved from the middle to the next line feed, so that the second part begins at
    // a line start. With none from the middle on, or in a short listing, one pass does it all.
    const char* feed = size > kBytesForTwoThreads
        ? static_cast<const char*>(std::memchr(data + size / 2, '\n', size - size / 2))
        : nullptr;
    // The first part stops before the line feed and the second starts after it. With the feed at
    // byte 1500040, they are 0 to 1500040, end excluded, and from 1500041 on. Were the feed part
    // of the first, it would add an empty row between them.
    Classifier first(data, 0, feed ? size_t(feed - data) : size);
    if (!feed) {
        first.ClassifyAll(false);
        Show(newTitle, std::move(first));
        return;
    }
    // The smaller reserve in ClassifyAll does not take this room away, and neither does its clear.
    first.rows.reserve(size / kShortestTypicalLine + 1);  // room for the second half's rows too
    Classifier second(data, size_t(feed - data) + 1, size);
    // The helper writes only to second, and both threads just read data. It must be joined before
    // second is classed again or appended.
    std::thread helper([&] { second.ClassifyAll(false); });
    first.ClassifyAll(false);
    helper.join();
    if (first.blockCommentOpen())
        second.ClassifyAll(true);
    first.Append(std::move(second));
    Show(newTitle, std::move(first));
}

// Leaves no rows at all, unlike showing an empty listing, which has one empty row.
void ListingModel::Clear(const QString& newTitle)
{
    beginResetModel();
    bytes.Resize(0);
    title = newTitle;
    rows.clear();
    rowsSource = nullptr;
    recordedRows.reset();
    fileRowsSource = nullptr;
    matchedRows.reset();
    decodedRows.clear();
    headingList.clear();
    notes.clear();
    endResetModel();
}

void ListingModel::SetNotes(RowNotes next)
{
    // Rows of the old notes are gathered as well as those of the new, so that a row whose note is
    // gone is painted again. A row in both is signalled twice, and a note on a row outside the
    // listing is kept but not signalled.
    std::vector<int> changed;
    for (const auto& [row, note] : notes)
        changed.push_back(row);
    for (const auto& [row, note] : next)
        changed.push_back(row);
    notes = std::move(next);
    for (const int row : changed) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, 0));
    }
}

const ListingModel::RowNote* ListingModel::NoteAt(int row) const
{
    if (notes.empty())
        return nullptr;
    const auto found = notes.find(row);
    return found != notes.end() ? &found->second : nullptr;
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
    // One less than the next row's start leaves out the line feed. For "ab\r\ncd", row 1 starts at
    // 4, so row 0 is bytes 0 to 3, end excluded, and loses its carriage return below. The row
    // number is not checked here: callers must pass one that exists.
    const size_t end = size_t(r) + 1 < rows.size() ? rows[size_t(r) + 1].lineStart - 1 : bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

LineSpan ListingModel::Span(int r) const
{
    // A copy, so that the scan's change to it does not reach the row's saved state.
    bool open = rows[size_t(r)].blockCommentBefore;
    return ScanListingLine(Line(r), open);
}

QString ListingModel::RowText(int r) const
{
    if (r < 0 || size_t(r) >= rows.size())
        return {};
    // Such a row cannot be scanned again from bytes, which still hold its inner carriage returns.
    // Each row marked decoded has its entry in decodedRows, which at relies on.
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
    case UserCommentRole:
    case BookmarkRole:
    case Qt::ToolTipRole:
        return NoteData(index.row(), role);
    default:
        return {};
    }
}

QVariant ListingModel::NoteData(int row, int role) const
{
    const RowNote* note = NoteAt(row);
    // A row without a note is plainly not bookmarked, so that role gets false, while the comment
    // and tooltip roles get nothing.
    if (!note)
        return role == BookmarkRole ? QVariant(false) : QVariant();
    if (role == UserCommentRole)
        return note->comment;
    if (role == BookmarkRole)
        return note->bookmarked;
    // The tooltip has up to two lines, the file's own name above the comment, and there is none
    // when both are empty.
    QStringList tip;
    if (!note->originalName.isEmpty())
        tip << tr("Named in the file: %1").arg(note->originalName);
    if (!note->comment.isEmpty())
        tip << note->comment;
    return tip.isEmpty() ? QVariant() : QVariant(tip.join(QLatin1Char('\n')));
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// A listing that its file's work budget cut short when all were written can
// read longer when its class is written alone: rows that do not fit the
// listing on screen are not used, rather than lead to the wrong row.
const ClassRows& ListingModel::classRows() const
{
    // The source is called once per listing, and an empty result is kept too, so a row count that
    // does not match is not tried again. The reference returned is good until the next listing is
    // shown or the model is cleared.
    if (!recordedRows) {
        recordedRows = std::make_unique<ClassRows>(rowsSource ? rowsSource() : ClassRows{});
        if (recordedRows->rowCount() != rows.size())
            *recordedRows = ClassRows{};
    }
    return *recordedRows;
}

const ViewRows& ListingModel::viewRows() const
{
    // Matching goes through classRows, so recorded rows dropped there for their count reach it as
    // empty.
    if (!matchedRows)
        matchedRows = std::make_unique<ViewRows>(fileRowsSource ? ViewRows(fileRowsSource(), classRows()) : ViewRows());
    return *matchedRows;
}

int ListingModel::ShownRow(uint32_t fileRow) const
{
    // The file's own row is only kept within int, not within the rows shown. A matched row is held
    // to the last row, or to 0 when there are no rows.
    if (showsFile())
        return int(std::min<uint32_t>(fileRow, uint32_t(std::numeric_limits<int>::max())));
    return int(std::min<uint32_t>(viewRows().ShownRow(fileRow), uint32_t(std::max(rowCount() - 1, 0))));
}

uint32_t ListingModel::FileRow(int shownRow) const
{
    // A negative row, such as that of an invalid index, counts as the first.
    const uint32_t row = uint32_t(std::max(shownRow, 0));
    return showsFile() ? row : viewRows().FileRow(row);
}

std::optional<int> ListingModel::LabelRowFor(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    const std::optional<uint32_t> label = classRows().LabelRowFor(uint32_t(row));
    if (!label || *label >= uint32_t(rowCount()))
        return std::nullopt;
    return int(*label);
}

std::optional<int> ListingModel::HeadingNamed(const QString& typed) const
{
    if (typed.isEmpty())
        return std::nullopt;
    std::optional<int> holding;
    // A heading that matches in full wins even after one that merely holds the text: with "foobar"
    // then "foo", typing "foo" gives 1 and typing "oo" gives 0.
    for (size_t k = 0; k < headingList.size(); ++k) {
        const QString& text = headingList[k].text;
        if (text.compare(typed, Qt::CaseInsensitive) == 0)
            return int(k);
        if (!holding && text.contains(typed, Qt::CaseInsensitive))
            holding = int(k);
    }
    return holding;
}

std::optional<int> ListingModel::Find(const QString& text, int start, int step) const
{
    // Each row tried is decoded afresh, unless its texts are already kept, so a search that finds
    // nothing costs a scan of the whole listing.
    return FindWrapping(rowCount(), start, step,
                        [&](int r) { return RowText(r).contains(text, Qt::CaseInsensitive); });
}

} // namespace corvane
