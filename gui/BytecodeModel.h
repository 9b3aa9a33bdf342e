// The bytecode pane's rows: the lines dexdump -d writes for the methods of
// the class on screen, one row each, every row knowing its method and the
// code address it shows, so that the listing and the pane can follow each
// other. File text is shown escaped: a string's line break stays in its row.
#pragma once

#include "disasm/BytecodeLines.h"

#include <QtCore/QAbstractListModel>

#include <optional>
#include <vector>

namespace corvane {

class BytecodeModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit BytecodeModel(QObject* parent = nullptr);

    void Show(ClassBytecode code);
    void Clear();
    bool isEmpty() const { return rows.empty(); }

    // What a row shows: its method, and the code address of its instruction
    // or payload; none for a method's heading.
    struct Place {
        uint32_t methodIndex = 0;
        std::optional<uint32_t> address;
    };
    std::optional<Place> PlaceAt(int row) const;
    // The row that shows the code unit at address of the method (its heading
    // when no address is given); -1 when the class on screen shows none.
    int RowOf(uint32_t methodIndex, std::optional<uint32_t> address) const;
    // The bytes of the file a row shows; empty for a heading.
    FileRange BytesAt(int row) const;
    // The method a row belongs to, and the row's line among the method's.
    struct MethodLine {
        const MethodBytecode* method = nullptr;
        size_t line = 0;
    };
    std::optional<MethodLine> MethodLineAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        uint32_t method = 0;  // in code.methods
        uint32_t line = 0;    // in that method's lines
    };
    const MethodBytecode& MethodOf(const Row& row) const { return code.methods[row.method]; }

    ClassBytecode code;
    std::vector<Row> rows;
    std::vector<uint32_t> firstRow;  // per method of code, its heading's row
};

} // namespace corvane
