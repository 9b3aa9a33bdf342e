/*
 * Serves a byte array as table rows without storing any row text. Show swaps in new bytes inside a
 * model reset, and Clear is Show with none. The row count follows from the byte count, and data
 * builds one cell at a time by slicing the array at row times kBytesPerRow.
 */
#include "gui/HexDumpModel.h"

#include "base/TextFormat.h"

#include <string>

namespace corvane {

HexDumpModel::HexDumpModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void HexDumpModel::Show(QByteArray shown)
{
    beginResetModel();
    bytes = std::move(shown);
    endResetModel();
}

void HexDumpModel::Clear()
{
    Show({});
}

int HexDumpModel::rowCount(const QModelIndex& parent) const
{
    // Rounds up so that a partial row counts: 17 bytes give (17 + 15) / 16 = 2 rows, and no bytes
    // give 0.
    return parent.isValid() ? 0 : int((bytes.size() + kBytesPerRow - 1) / kBytesPerRow);
}

int HexDumpModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The last row is as long as its bytes; its hex is padded, so that its text lines up.
QString HexDumpModel::HexText(int row) const
{
    std::string text;
    text.reserve(3 * kBytesPerRow + 1);
    const qsizetype first = qsizetype(row) * kBytesPerRow;
    for (int k = 0; k < kBytesPerRow; ++k) {
        // Two blanks before byte 8, one before the others, none before the first: a row is 32
        // digits and 16 blanks, 48 characters.
        if (k > 0)
            text.append(k == kBytesPerRow / 2 ? 2 : 1, ' ');
        // The cast to unsigned keeps bytes from 0x80 up from turning negative where char is
        // signed.
        if (first + k < bytes.size())
            AppendHexDigits(text, uint8_t(bytes[first + k]), HexCase::Lower, 2);
        else
            text += "  ";
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString HexDumpModel::PlainText(int row) const
{
    QString text;
    const qsizetype first = qsizetype(row) * kBytesPerRow;
    for (qsizetype k = first; k < first + kBytesPerRow && k < bytes.size(); ++k) {
        const auto byte = uint8_t(bytes[k]);
        text += byte >= 0x20 && byte < 0x7F ? QLatin1Char(char(byte)) : QLatin1Char('.');
    }
    return text;
}

QVariant HexDumpModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    switch (index.column()) {
    case OffsetColumn:
        // The offset of the row's first byte, as at least eight hex digits: row 3 reads 00000030.
        return QStringLiteral("%1").arg(qulonglong(index.row()) * kBytesPerRow, 8, 16, QLatin1Char('0'));
    case HexColumn:
        return HexText(index.row());
    case TextColumn:
        return PlainText(index.row());
    default:
        return {};
    }
}

QVariant HexDumpModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case OffsetColumn: return tr("Offset");
    case HexColumn: return tr("Bytes");
    case TextColumn: return tr("Text");
    default: return {};
    }
}

} // namespace corvane
