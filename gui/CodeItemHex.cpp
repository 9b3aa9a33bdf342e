/*
 * Lists the bytes of one method's code item as rows of hex and marks those behind a chosen
 * bytecode line. Show() reads the item's extent when the bytes or the method change and otherwise
 * only moves the mark; row text, section names and marked characters are computed on demand from
 * that extent. Ranges are file offsets, clipped with overlap(). A code item cut short gets one
 * more row saying so.
 */
#include "gui/CodeItemHex.h"

#include "base/ListingFormat.h"
#include "base/TextFormat.h"

#include <QtCore/QPoint>
#include <QtCore/QStringList>

#include <algorithm>
#include <string>
#include <utility>

namespace corvane {

namespace {

// The bytes two ranges share; empty when they share none.
FileRange overlap(FileRange a, FileRange b)
{
    // Ends are exclusive: {0, 16} and {10, 20} share {10, 6}, and ranges that only touch share
    // nothing.
    const uint64_t start = std::max(a.offset, b.offset), end = std::min(a.end(), b.end());
    return start < end ? FileRange{start, end - start} : FileRange{};
}

// 0x1a0 shifts to 0x1a, 0x1 and 0, giving 3 digits; zero counts as one.
int hexDigits(uint64_t value)
{
    int digits = 1;
    while (value >>= 4)
        ++digits;
    return digits;
}

} // namespace

CodeItemHex::CodeItemHex(QObject* parent)
    : QAbstractListModel(parent)
{
}

void CodeItemHex::Show(ByteView bytes, const MethodBytecode& method, size_t line)
{
    // Bytes are told apart by address and size, not content. Moving between lines of one method
    // skips the reset, so a view keeps its scroll position.
    if (bytes.data != file.data || bytes.size != file.size || codeOffset != method.codeOffset) {
        beginResetModel();
        file = bytes;
        codeOffset = method.codeOffset;
        shown = ReadCodeItemExtent(file, method.codeOffset);
        mark = {};
        // One width for all rows, fitted to the end offset, keeps the byte columns aligned.
        offsetDigits = std::max(6, hexDigits(shown.whole().end()));
        endResetModel();
    }
    const FileRange before = mark;
    // line must be a valid index into method.lines. The mark is set before either signal, since a
    // view may call data() while handling it.
    mark = method.lines[line].kind == BytecodeLine::Kind::Heading ? shown.header
                                                                   : overlap(method.LineBytes(line), shown.whole());
    MarkedRowsChanged(before);
    MarkedRowsChanged(mark);
}

void CodeItemHex::Clear()
{
    beginResetModel();
    file = {};
    codeOffset.reset();
    shown = {};
    mark = {};
    endResetModel();
}

void CodeItemHex::MarkedRowsChanged(FileRange bytes)
{
    if (bytes.size == 0)
        return;
    // end() is exclusive, hence the - 1, which needs the test for an empty range above.
    const int first = RowOf(bytes.offset), last = RowOf(bytes.end() - 1);
    if (first >= 0 && last >= 0)
        emit dataChanged(index(first), index(last), {MarkedCharactersRole});
}

int CodeItemHex::byteRows() const
{
    const FileRange whole = shown.whole();
    // Rounds up: 37 bytes counted from the first row's offset take (37 + 15) / 16 = 3 rows.
    return whole.size == 0 ? 0 : int((whole.end() - firstRowOffset() + kBytesPerRow - 1) / kBytesPerRow);
}

int CodeItemHex::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !codeOffset)
        return 0;
    return byteRows() + (shown.cut ? 1 : 0);
}

FileRange CodeItemHex::RowBytes(int row) const
{
    if (row < 0 || row >= byteRows())
        return {};
    return overlap({firstRowOffset() + uint64_t(row) * kBytesPerRow, kBytesPerRow}, shown.whole());
}

FileRange CodeItemHex::MarkedBytes(int row) const { return overlap(RowBytes(row), mark); }

int CodeItemHex::RowOf(uint64_t offset) const
{
    if (!shown.whole().contains(offset))
        return -1;
    return int((offset - firstRowOffset()) / kBytesPerRow);
}

// "0002a0:  00 00 00 00 12 00 01 00  02 00 ...": the row's file offset, then
// its bytes in two groups of eight, blank where the code item does not reach.
QString CodeItemHex::RowText(int row) const
{
    const FileRange bytes = RowBytes(row);
    const uint64_t start = firstRowOffset() + uint64_t(row) * kBytesPerRow;
    std::string text;
    text.reserve(size_t(CharacterOf(kBytesPerRow)));
    AppendHexDigits(text, start, HexCase::Lower, offsetDigits);
    text += ':';
    for (int column = 0; column < kBytesPerRow; ++column) {
        text.append(column == kBytesPerRow / 2 ? 2 : 1, ' ');
        // A byte outside the code item takes two spaces, the width of its digits, so later columns
        // stay where CharacterOf() expects them.
        if (bytes.contains(start + uint64_t(column)))
            AppendHexDigits(text, file.data[start + uint64_t(column)], HexCase::Lower, 2);
        else
            text += "  ";
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The row after the bytes of a code item cut at the file's end.
std::string CodeItemHex::CutText() const
{
    std::string text;
    AppendHexDigits(text, shown.whole().end(), HexCase::Lower, offsetDigits);
    text += ":  // ";
    AppendBadDataAt(text, "code_item runs past the end of the file", codeOffset.value_or(0));
    return text;
}

int CodeItemHex::longestRow() const
{
    const int bytesRow = CharacterOf(kBytesPerRow - 1) + 2;
    return shown.cut ? std::max(bytesRow, int(CutText().size())) : bytesRow;
}

// "instructions, padding, try items": the parts of the code item a row shows.
QString CodeItemHex::SectionsIn(int row) const
{
    const FileRange bytes = RowBytes(row);
    const std::pair<FileRange, QString> parts[] = {
        {shown.header, tr("header")},       {shown.instructions, tr("instructions")},
        {shown.padding, tr("padding")},     {shown.tries, tr("try items")},
        {shown.handlers, tr("catch handlers")},
    };
    QStringList names;
    for (const auto& [part, name] : parts) {
        if (overlap(bytes, part).size > 0)
            names << name;
    }
    return names.join(QStringLiteral(", "));
}

QVariant CodeItemHex::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    // rowCount() admits this row only when shown.cut is set.
    const bool cutRow = row == byteRows();
    if (role == Qt::DisplayRole) {
        if (!cutRow)
            return RowText(row);
        const std::string text = CutText();
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    if (role == Qt::ToolTipRole)
        return cutRow ? QVariant() : SectionsIn(row);
    if (role == MarkedCharactersRole) {
        const FileRange marked = MarkedBytes(row);
        if (marked.size == 0)
            return {};
        // Taking the column from the file offset relies on rows starting at multiples of
        // kBytesPerRow.
        const int first = int(marked.offset % kBytesPerRow), last = int((marked.end() - 1) % kBytesPerRow);
        // x is the first marked character and y the length, up to the second digit of the last
        // byte and including the gaps between.
        return QPoint(CharacterOf(first), CharacterOf(last) + 2 - CharacterOf(first));
    }
    return {};
}

} // namespace corvane
