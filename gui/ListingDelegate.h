// How the listing table paints rows that can be tens of thousands of
// characters long (a Kotlin class's metadata strings, written on one line).
// Laid out whole, such a row took a third of a second per paint, and the
// column's header, as wide as the row, as long again. A long row is painted
// from the slice that the viewport shows and measured by counting (the
// listing's font is fixed-width); the header paints only what is on screen.
#pragma once

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>

namespace corvane {

class ListingDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Rows up to this many characters are painted and measured whole.
    static constexpr int kLongRow = 400;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ListingHeader : public QHeaderView {
    Q_OBJECT

public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace corvane
