#include "gui/ListingDelegate.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>

#include <QtGui/QFontMetricsF>

#include <algorithm>

namespace corvane {

qreal CharacterWidth(const QFont& font)
{
    return std::max<qreal>(1, QFontMetricsF(font).horizontalAdvance(QLatin1Char('M')));
}

CharacterSlice VisibleCharacters(qreal left, int width, qreal characterWidth)
{
    return {std::max(0, int(-left / characterWidth) - 4), int(width / characterWidth) + 8};
}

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
    const qreal width = CharacterWidth(item.font);
    const auto [first, count] = VisibleCharacters(item.rect.left(), shown, width);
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
    return {start.width() + qRound(qreal(rest) * CharacterWidth(item.font)), start.height()};
}

// The title stays at the viewport's left edge while the section scrolls.
void ListingHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect.intersected(viewport()->rect().adjusted(-1, 0, 1, 0)), logicalIndex);
}

} // namespace corvane
