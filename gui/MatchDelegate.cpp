/*
 * Paints a search hit in two passes: the style draws the row with its text emptied, then the text
 * goes on top as three pieces laid end to end. Each piece is measured after eliding, so its width
 * fixes where the next one starts. A row with no usable match range falls back to the base class's
 * painting.
 */
#include "gui/MatchDelegate.h"

#include "gui/SearchResultsModel.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace corvane {

namespace {

// Of the column's width, how much the text before a cut match keeps.
constexpr int kContextShare = 3;

} // namespace

QColor MatchDelegate::matchBackground() { return {205, 139, 51}; }
QColor MatchDelegate::matchText() { return {0, 0, 0}; }

// The row's ground, selection and focus as the style paints them, then the
// text in three parts: before the match, the match on its ground, after it.
void MatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    const qsizetype start = index.data(SearchResultsModel::MatchStartRole).toLongLong();
    const qsizetype length = index.data(SearchResultsModel::MatchLengthRole).toLongLong();
    // An index that has no data for these roles gives length 0 and ends here too; a range past the
    // text's end can't be cut out of it.
    if (length <= 0 || start + length > text.size()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // With the text left in, the style would draw it as well, under the three pieces.
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
    const QFontMetrics metrics(item.font);
    QString before = text.left(start);
    // In an area 300 pixels wide, a match ending at pixel 400 leaves the text before it at most
    // 100, cut at its left so the characters nearest the match stay.
    if (metrics.horizontalAdvance(text.left(start + length)) > area.width())
        before = metrics.elidedText(before, Qt::ElideLeft, area.width() / kContextShare);
    const int matchLeft = area.left() + metrics.horizontalAdvance(before);
    const QString match = metrics.elidedText(text.mid(start, length), Qt::ElideRight, area.right() - matchLeft);
    const int matchWidth = metrics.horizontalAdvance(match);
    const QString after = metrics.elidedText(text.mid(start + length), Qt::ElideRight,
                                             area.right() - matchLeft - matchWidth);

    painter->save();
    painter->setClipRect(area);
    painter->setFont(item.font);
    const bool selected = item.state & QStyle::State_Selected;
    painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    painter->drawText(QRect(area.left(), area.top(), matchLeft - area.left(), area.height()), flags, before);
    painter->drawText(QRect(matchLeft + matchWidth, area.top(), area.right() - matchLeft - matchWidth + 1,
                            area.height()), flags, after);
    const QRect matchRect(matchLeft, area.top() + 1, matchWidth, area.height() - 2);
    // The ground covers whatever lies beneath it, so the match's own text has to be drawn after
    // it.
    painter->fillRect(matchRect, matchBackground());
    painter->setPen(matchText());
    painter->drawText(QRect(matchLeft, area.top(), matchWidth, area.height()), flags, match);
    painter->restore();
}

} // namespace corvane
