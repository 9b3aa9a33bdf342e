// The listing table: loading a class listing, the method box, following
// gotos, searching, and the extra comment of the selected row.
#include "app/Corvane.h"

#include "app/CorvaneUi.h"
#include "base/Mutf8.h"
#include "listing/ListingText.h"

#include <QtCore/QFile>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <cstring>
#include <thread>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>

namespace {

const QColor kHeadingColour(128, 139, 237);
const QColor kBlockCommentColour(205, 139, 0);
const QColor kLineCommentColour(205, 139, 51);
// Listings longer than this are parsed by two threads...
constexpr int kRowsForTwoThreads = 20000;
// ...and read by two, from this size on.
constexpr qint64 kBytesForTwoReads = qint64(1) << 20;
// The most of one listing that is shown; row offsets are 32-bit.
constexpr qint64 kMaxShownBytes = qint64(1) << 30;

// A listing row that reads its text from the listing's bytes and decodes it
// only when asked for: a long listing fills the table without decoding rows
// that are never shown, and each row stays small. The bytes belong to the
// window, which empties the table before it lets them go.
class ListingCell : public QTableWidgetItem {
public:
    ListingCell(const QByteArray* listing, const corvane::LineSpan& span, const QBrush* brush)
        : QTableWidgetItem(UserType)
        , listing(listing)
        , brush(brush)
        , lineStart(uint32_t(span.lineStart))
        , indent(span.indent)
        , textStart(span.textStart)
        , textLength(span.textLength)
    {
    }

    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            corvane::LineSpan span;
            span.indent = indent;
            span.textStart = textStart;
            span.textLength = textLength;
            return span.text(listing->constData() + lineStart);
        }
        if (role == Qt::ForegroundRole && brush)
            return *brush;
        return QTableWidgetItem::data(role);
    }
    QTableWidgetItem* clone() const override { return new ListingCell(*this); }

private:
    const QByteArray* listing;
    const QBrush* brush;
    uint32_t lineStart, indent, textStart, textLength;
};

// The rare row whose text is not in the listing's bytes as shown (a carriage
// return inside the line): it keeps its decoded text.
class DecodedListingCell : public QTableWidgetItem {
public:
    DecodedListingCell(const QString& text, const QBrush* brush)
        : QTableWidgetItem(text, UserType)
    {
        if (brush)
            setForeground(*brush);
    }
};

const QBrush* brushFor(corvane::RowKind kind)
{
    static const QBrush heading(kHeadingColour), block(kBlockCommentColour), line(kLineCommentColour);
    switch (kind) {
    case corvane::RowKind::Heading: return &heading;
    case corvane::RowKind::BlockComment: return &block;
    case corvane::RowKind::LineComment: return &line;
    case corvane::RowKind::Plain: break;
    }
    return nullptr;
}

QString rowText(const QTableWidget* table, int row, int column = 0)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

void Corvane::LoadFile(QTreeWidgetItem* item)
{
    if (!item)
        return;
    ui->infoView->clear();
    methodRows.clear();
    // Class items know their listing file; member items have none.
    QFile file(item->data(0, kListingPathRole).toString());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    lastSearchRow = 0;
    // Read in one piece; a long listing in two halves side by side, which
    // halves the time spent bringing fresh memory in. A listing beyond what a
    // table can sensibly hold is shown up to that size.
    const qint64 fileSize = std::min(file.size(), kMaxShownBytes);
    QByteArray bytes(qsizetype(fileSize), Qt::Uninitialized);
    qint64 got = 0;
    if (fileSize > kBytesForTwoReads) {
        const qint64 half = fileSize / 2;
        qint64 gotSecond = 0;
        std::thread second([&] {
            QFile other(file.fileName());
            if (other.open(QIODevice::ReadOnly) && other.seek(half))
                gotSecond = other.read(bytes.data() + half, fileSize - half);
        });
        got = file.read(bytes.data(), half);
        second.join();
        got = got == half && gotSecond == fileSize - half ? fileSize : -1;
    } else {
        got = file.read(bytes.data(), fileSize);
    }
    file.close();
    if (got != fileSize)
        bytes.clear();  // changed under us: show what could not be read as empty
    const int rowCount = int(std::count(bytes.begin(), bytes.end(), '\n')) + 1;

    // A long listing is parsed in two halves side by side; cells are made off
    // the GUI thread (they are not objects of it until the table takes them),
    // and the second half is under way while the table is made ready.
    const char* data = bytes.constData();
    const size_t size = size_t(bytes.size());
    size_t split = size;
    if (rowCount > kRowsForTwoThreads) {
        const auto* feed = static_cast<const char*>(std::memchr(data + size / 2, '\n', size - size / 2));
        split = feed ? size_t(feed - data) + 1 : size;
    }
    struct Part {
        std::vector<QTableWidgetItem*> cells;
        QStringList comments;
        QStringList headings;
        QList<int> headingRows;  // within the part
    };
    const auto parse = [&](const char* from, size_t length, bool blockCommentOpen, Part& part) {
        // Extra comments repeat (mostly mnemonics): each distinct one is decoded once.
        std::unordered_map<std::string_view, QString> decodedComments;
        part.cells.reserve(size_t(rowCount));
        part.comments.reserve(rowCount);
        corvane::ScanListingPart(from, length, blockCommentOpen, [&](const corvane::LineSpan& line, const char* base) {
            const QBrush* brush = brushFor(line.kind);
            if (line.ownBytes) {
                part.cells.push_back(new DecodedListingCell(line.text(base), brush));
            } else {
                corvane::LineSpan span = line;
                span.lineStart += size_t(from - data);
                part.cells.push_back(new ListingCell(&shownListingBytes, span, brush));
            }
            const std::string_view comment(base + line.commentStart, line.commentLength);
            if (line.commentStart == 0) {
                part.comments.append(QString());
            } else if (line.ownBytes) {  // bytes of a temporary copy: not a key to keep
                part.comments.append(corvane::DecodeMutf8(comment.data(), comment.size()));
            } else {
                auto known = decodedComments.find(comment);
                if (known == decodedComments.end())
                    known = decodedComments.emplace(comment, corvane::DecodeMutf8(comment.data(), comment.size())).first;
                part.comments.append(known->second);
            }
            if (line.kind == corvane::RowKind::Heading) {
                part.headings << corvane::DecodeMutf8(base + line.textStart, line.textLength);
                part.headingRows << int(part.cells.size()) - 1;
            }
        });
    };
    Part first, second;
    std::thread helper;
    if (split < size)
        helper = std::thread(parse, data + split, size - split, corvane::BlockCommentOpenAfter(data, split - 1),
                             std::ref(second));

    QTableWidget* table = ui->disasmView;
    // Clearing the selection is a selection change: the selection slots still
    // see the previous listing's current row and extra comments.
    table->clearSelection();
    table->clear();
    shownListingBytes = bytes;  // the old cells are gone: their listing may go too
    table->setRowCount(rowCount);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem(item->text(0)));
    methodCombo->clear();
    extraComments.clear();
    table->setUpdatesEnabled(false);
    // The rows exist already; announcing each new cell to the view one by one
    // costs more than filling them. The view repaints once at the end.
    const QSignalBlocker quietModel(table->model());

    parse(data, split < size ? split - 1 : size, false, first);
    if (helper.joinable())
        helper.join();
    int row = 0;
    for (Part* part : {&first, &second}) {
        for (int heading : std::as_const(part->headingRows))
            methodRows << row + heading;
        for (QTableWidgetItem* cell : part->cells) {
            if (row < rowCount)
                table->setItem(row, 0, cell);
            else
                delete cell;
            ++row;
        }
    }
    extraComments = std::move(first.comments);
    extraComments.append(second.comments);
    extraComments.resize(rowCount);
    methodCombo->addItems(first.headings + second.headings);
    table->model()->blockSignals(false);

    table->hide();
    table->resizeColumnToContents(0);
    table->show();
    table->scrollToTop();
    table->setUpdatesEnabled(true);
}

void Corvane::GoToRowByIndex(int comboIndex)
{
    if (comboIndex < 0 || comboIndex >= methodRows.size())
        return;
    const int row = methodRows.at(comboIndex);
    if (QTableWidgetItem* cell = ui->disasmView->item(row, 0))
        ui->disasmView->scrollToItem(cell, QAbstractItemView::PositionAtCenter);
    ui->disasmView->setCurrentCell(row, 0);
}

void Corvane::on_disasmView_cellDoubleClicked(int row, int column)
{
    QTableWidget* table = ui->disasmView;
    const QString text = rowText(table, row, column);
    if (!text.contains(QLatin1String("goto _")))
        return;
    const qsizetype start = text.indexOf(QLatin1Char('_'));
    const qsizetype end = text.indexOf(QLatin1Char(';'), start);
    const QString target = QStringLiteral("    ") + text.mid(start, end < 0 ? -1 : end - start) + QLatin1Char(':');

    // Labels stand inside the clicked method, which empty rows bound on both sides.
    const auto jumpTo = [&](int r) {
        table->setCurrentCell(r, column);
        table->scrollToItem(table->item(r, column), QAbstractItemView::PositionAtCenter);
    };
    for (int r = row + 1; r < table->rowCount(); ++r) {
        const QString candidate = rowText(table, r, column);
        if (candidate.isEmpty())
            break;
        if (candidate == target) {
            jumpTo(r);
            break;
        }
    }
    for (int r = row - 1; r >= 0; --r) {
        const QString candidate = rowText(table, r, column);
        if (candidate.isEmpty())
            break;
        if (candidate == target) {
            jumpTo(r);
            break;
        }
    }
}

void Corvane::ShowExtraComment()
{
    ui->infoView->clear();
    const int row = ui->disasmView->currentRow();
    if (row >= 0 && row < extraComments.size())
        ui->infoView->appendPlainText(extraComments.at(row));
}

void Corvane::on_disasmView_itemSelectionChanged()
{
    if (QTableWidgetItem* current = ui->disasmView->currentItem())
        ui->disasmView->scrollToItem(current, QAbstractItemView::EnsureVisible);
}

// Tests rows from lastSearchRow on, one step at a time and around the end,
// until one contains the search text (ignoring case) or the search comes back
// to where it began; then selects and centres it, or says it found nothing.
static void SearchFrom(QTableWidget* table, QPlainTextEdit* log, const QString& text, int step, int& lastSearchRow)
{
    const int n = table->rowCount();
    int s = lastSearchRow;
    while (!rowText(table, s).contains(text, Qt::CaseInsensitive)) {
        s = (s + step + n) % n;
        if (s == lastSearchRow) {
            log->clear();
            log->appendPlainText(Corvane::tr("Text not found..."));
            return;
        }
    }
    table->setCurrentCell(s, 0);
    lastSearchRow = s;
    table->scrollToItem(table->item(s, 0), QAbstractItemView::PositionAtCenter);
}

void Corvane::on_actionSearch_text_right_triggered()
{
    QTableWidget* table = ui->disasmView;
    const int n = table->rowCount();
    if (n == 0)
        return;
    const int current = table->currentRow();
    if (current >= 0)
        lastSearchRow = (current + 1) % n;
    SearchFrom(table, ui->infoView, searchEdit->text(), 1, lastSearchRow);
}

void Corvane::on_actionSearch_text_left_triggered()
{
    QTableWidget* table = ui->disasmView;
    const int n = table->rowCount();
    if (n == 0)
        return;
    const int current = table->currentRow();
    if (current == 0)
        lastSearchRow = n - 1;
    else if (current > 0)
        lastSearchRow = current - 1;
    SearchFrom(table, ui->infoView, searchEdit->text(), -1, lastSearchRow);
}
