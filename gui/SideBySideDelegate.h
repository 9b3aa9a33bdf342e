// How a side of the comparison's side-by-side view paints its rows: the
// change's colour under the row, a brighter one under the words that differ
// from the row beside it, and for the selected row a lighter shade of that
// colour inside a frame, so that selecting a row hides nothing. Rows are
// never cut short: the column is as wide as the longest row, and a long row
// is painted from the part that the viewport shows (the font is fixed-width).
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace corvane {

class SideBySideDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width that shows a row of characters whole, in font.
    static int RowWidth(const QFont& font, int characters);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace corvane
