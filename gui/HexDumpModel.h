// Bytes as a hex dump, sixteen a row: the offset, the bytes in hex (a gap
// after the eighth), and the bytes as text, a dot for each that is not
// printable ASCII. Made for the first bytes of a file: the rows are made
// when shown, from the bytes kept here.
#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QByteArray>

#include <cstdint>

namespace corvane {

class HexDumpModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { OffsetColumn, HexColumn, TextColumn, ColumnCount };
    static constexpr int kBytesPerRow = 16;

    explicit HexDumpModel(QObject* parent = nullptr);

    void Show(QByteArray bytes);
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString HexText(int row) const;
    QString PlainText(int row) const;

    QByteArray bytes;
};

} // namespace corvane
