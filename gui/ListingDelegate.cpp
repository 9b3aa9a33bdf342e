#include "gui/ListingDelegate.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>

#include <QtGui/QFontMetricsF>

#include <algorithm>

namespace corvane {

namespace {

// Fractional: over thousands of characters a rounded width would drift.
qreal characterWidth(const QStyleOptionViewItem& option)
{
    return std::max<qreal>(1, QFontMetricsF(option.font).horizontalAdvance(QLatin1Char('M')));
}

} // namespace

void ListingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (item.text.size() <= kLongRow) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int shown = view ? view->viewport()->width() : option.rect.width();
    const qreal width = characterWidth(item);
    // The characters from the viewport's left edge to its right, and a few more.
    const int first = std::max(0, int(-item.rect.left() / width) - 4);
    const int count = int(shown / width) + 8;
    item.text = item.text.mid(first, count);
    item.rect.setLeft(item.rect.left() + qRound(first * width));
    item.rect.setWidth(qRound((count + 2) * width));
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

QSize ListingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (item.text.size() <= kLongRow)
        return QStyledItemDelegate::sizeHint(option, index);
    // The size of its first kLongRow characters, and the rest by count; the
    // style measures them directly, as the base class would measure all.
    const qsizetype rest = item.text.size() - kLongRow;
    item.text.truncate(kLongRow);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QSize start = style->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), widget);
    return {start.width() + qRound(qreal(rest) * characterWidth(item)), start.height()};
}

// The title stays at the viewport's left edge while the section scrolls.
void ListingHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect.intersected(viewport()->rect().adjusted(-1, 0, 1, 0)), logicalIndex);
}

} // namespace corvane
