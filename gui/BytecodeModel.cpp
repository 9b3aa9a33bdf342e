/*
 * Flattens the methods of a class into one list of rows for a Qt view, and maps between a row and
 * a method's code address in both directions. Show builds the tables rows and firstRow from the
 * bytecode it takes over, and the lookups, byte ranges and cell text are answered from these. The
 * three change together inside one model reset, so a view does not see them disagree.
 */
#include "gui/BytecodeModel.h"

#include "base/EscapedText.h"
#include "base/Mutf8.h"

namespace corvane {

BytecodeModel::BytecodeModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void BytecodeModel::Show(ClassBytecode shown)
{
    beginResetModel();
    code = std::move(shown);
    rows.clear();
    firstRow.clear();
    for (uint32_t m = 0; m < code.methods.size(); ++m) {
        // Taken before the method's own lines are added: methods of 3 and 2 lines give firstRow
        // {0, 3}, and row 4 is {1, 1}.
        firstRow.push_back(uint32_t(rows.size()));
        for (uint32_t k = 0; k < code.methods[m].lines.size(); ++k)
            rows.push_back({m, k});
    }
    endResetModel();
}

void BytecodeModel::Clear() { Show({}); }

std::optional<BytecodeModel::Place> BytecodeModel::PlaceAt(int row) const
{
    if (row < 0 || size_t(row) >= rows.size())
        return std::nullopt;
    const MethodBytecode& method = MethodOf(rows[size_t(row)]);
    const BytecodeLine& line = method.lines[rows[size_t(row)].line];
    Place place{method.methodIndex, std::nullopt};
    if (line.kind != BytecodeLine::Kind::Heading)
        place.address = line.address;
    return place;
}

int BytecodeModel::RowOf(uint32_t methodIndex, std::optional<uint32_t> address) const
{
    for (uint32_t m = 0; m < code.methods.size(); ++m) {
        const MethodBytecode& method = code.methods[m];
        if (method.methodIndex != methodIndex)
            continue;
        if (!address)
            return int(firstRow[m]);
        const std::optional<size_t> line = method.LineAt(*address);
        // An address without a line falls back to the method's first row, which leaves -1 for a
        // method that is not held at all.
        return line ? int(firstRow[m] + *line) : int(firstRow[m]);
    }
    return -1;
}

FileRange BytecodeModel::BytesAt(int row) const
{
    if (row < 0 || size_t(row) >= rows.size())
        return {};
    return MethodOf(rows[size_t(row)]).LineBytes(rows[size_t(row)].line);
}

std::optional<BytecodeModel::MethodLine> BytecodeModel::MethodLineAt(int row) const
{
    if (row < 0 || size_t(row) >= rows.size())
        return std::nullopt;
    // The pointer leads into code, so it must not be kept past the next Show or Clear.
    return MethodLine{&MethodOf(rows[size_t(row)]), rows[size_t(row)].line};
}

int BytecodeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows.size()); }

QVariant BytecodeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows.size())
        return {};
    const Row& row = rows[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return DecodeMutf8(Escaped(MethodOf(row).LineText(row.line)));
    if (role == Qt::ToolTipRole) {
        const FileRange bytes = MethodOf(row).LineBytes(row.line);
        // A row without bytes gets no tooltip; 4 bytes at offset 4096 read "4 bytes at file offset
        // 0x1000".
        return bytes.size == 0 ? QVariant()
                               : tr("%1 bytes at file offset 0x%2").arg(bytes.size).arg(bytes.offset, 0, 16);
    }
    return {};
}

} // namespace corvane
