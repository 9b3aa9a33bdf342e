// How the listing table paints rows that can be tens of thousands of
// characters long (a Kotlin class's metadata strings, written on one line).
// Laid out whole, such a row took a third of a second per paint, and the
// column's header, as wide as the row, as long again. A row is painted from
// the slice that the viewport shows, glyph by glyph (FixedPitchPainter), and
// a long one measured by counting (the listing's font is fixed-width); the
// header paints only what is on screen.
// The user's notes are painted over the rows: a bookmarked row on a colour
// of its own, a comment after the row's text in a colour of its own.
#pragma once

#include "gui/FixedPitchPainter.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>

namespace corvane {

class ListingDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Rows up to this many characters are measured whole.
    static constexpr int kLongRow = 400;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The row's own text, without the user's notes laid over it.
    void PaintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QSize RowSize(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    mutable FixedPitchPainter text;
};

class ListingHeader : public QHeaderView {
    Q_OBJECT

public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace corvane
