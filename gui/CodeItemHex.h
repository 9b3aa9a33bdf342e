// The hex view under the bytecode pane: the code item of the method on
// screen, all of it (header, instructions, padding, try items, handlers),
// sixteen bytes a row at their file offsets, with the bytes of the selected
// line marked: an instruction's or a payload's own, the header for a
// method's heading. A code item that runs past the end of the file shows up
// to the end, then a row that says so.
#pragma once

#include "dex/CodeItem.h"
#include "disasm/BytecodeLines.h"

#include <QtCore/QAbstractListModel>

namespace corvane {

class CodeItemHex : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        MarkedCharactersRole = Qt::UserRole,  // QPoint(first, count): the row's marked bytes in its text
    };
    static constexpr int kBytesPerRow = 16;

    explicit CodeItemHex(QObject* parent = nullptr);

    // The code item of method in file, the bytes of its line marked. file
    // stays valid while shown; showing another line of the same code item
    // only moves the mark.
    void Show(ByteView file, const MethodBytecode& method, size_t line);
    void Clear();

    const CodeItemExtent& extent() const { return shown; }
    FileRange marked() const { return mark; }
    // The bytes of the code item a row shows, and those of them marked;
    // empty for the row that tells of a cut.
    FileRange RowBytes(int row) const;
    FileRange MarkedBytes(int row) const;
    // The row that shows the byte at offset; -1 for none.
    int RowOf(uint64_t offset) const;
    // The characters of the longest row's text.
    int longestRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    uint64_t firstRowOffset() const { return shown.whole().offset / kBytesPerRow * kBytesPerRow; }
    int byteRows() const;
    QString RowText(int row) const;
    std::string CutText() const;
    QString SectionsIn(int row) const;
    // Where the two digits of the row's byte at column start in its text.
    int CharacterOf(int column) const { return offsetDigits + 2 + 3 * column + (column >= kBytesPerRow / 2 ? 1 : 0); }
    void MarkedRowsChanged(FileRange bytes);

    ByteView file;
    std::optional<uint32_t> codeOffset;  // of the code item shown
    CodeItemExtent shown;
    FileRange mark;
    int offsetDigits = 6;
};

} // namespace corvane
