// How the listing table paints rows that can be tens of thousands of
// characters long (a Kotlin class's metadata strings, written on one line).
// Laid out whole, such a row took a third of a second per paint, and the
// column's header, as wide as the row, as long again. A long row is painted
// from the slice that the viewport shows and measured by counting (the
// listing's font is fixed-width); the header paints only what is on screen.
// The user's notes are painted over the rows: a bookmarked row on a colour
// of its own, a comment after the row's text in a colour of its own.
#pragma once

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>

namespace corvane {

// The width of a character of font, fractional: over thousands of
// characters a rounded width would drift. The listing's fonts are fixed-width.
qreal CharacterWidth(const QFont& font);

// The characters of a row that a viewport width pixels wide shows, and a few
// more either side, when the row's text starts left pixels from the
// viewport's left edge (less than 0 once scrolled).
struct CharacterSlice {
    int first = 0;
    int count = 0;
};
CharacterSlice VisibleCharacters(qreal left, int width, qreal characterWidth);

class ListingDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Rows up to this many characters are painted and measured whole.
    static constexpr int kLongRow = 400;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The row's own text, without the user's notes laid over it.
    void PaintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QSize RowSize(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

class ListingHeader : public QHeaderView {
    Q_OBJECT

public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace corvane
