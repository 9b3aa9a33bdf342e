#include "gui/ListingDelegate.h"

#include "gui/BlockKeywords.h"
#include "gui/ListingModel.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// A note's colours stand apart from the listing's own in a light scheme and a dark one.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Base).lightness() < 128; }
QColor commentColour(const QPalette& palette) { return isDark(palette) ? QColor(0xF0, 0xA8, 0x58) : QColor(0xB0, 0x50, 0x00); }
QColor bookmarkColour(const QPalette& palette)
{
    return isDark(palette) ? QColor(0x50, 0x48, 0x20) : QColor(0xFF, 0xF1, 0xB8);
}

QColor keywordColour(const QPalette& palette)
{
    return isDark(palette) ? QColor(0xC5, 0x86, 0xC0) : QColor(0x80, 0x20, 0x90);
}

// The comment as the row's end shows it: its first line, marked as cut when it goes on.
QString commentShown(const QString& comment)
{
    const qsizetype end = comment.indexOf(QLatin1Char('\n'));
    return QStringLiteral("    // ") + (end < 0 ? comment : comment.left(end).trimmed() + QStringLiteral(" ..."));
}

} // namespace

void ListingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(ListingModel::BookmarkRole).toBool())
        painter->fillRect(option.rect, bookmarkColour(option.palette));
    PaintRow(painter, option, index);
    const QString comment = index.data(ListingModel::UserCommentRole).toString();
    if (comment.isEmpty())
        return;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const qreal width = CharacterWidth(item.font);
    const int margin = (option.widget ? option.widget->style() : QApplication::style())
                           ->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    QRectF at = option.rect;
    at.setLeft(option.rect.left() + margin + item.text.size() * width);
    at.setWidth(std::max<qreal>(at.width(), (commentShown(comment).size() + 2) * width));
    painter->save();
    painter->setFont(item.font);
    painter->setPen(commentColour(option.palette));
    painter->drawText(at, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, commentShown(comment));
    painter->restore();
}

// In a structured body, a row that begins a block (if, else, a loop, a
// case, a try, a catch) shows its keywords in a colour of their own: the
// rest of the row is painted with the keywords blanked, then the keywords
// alone, each character in its fixed place. A listing file's rows keep the
// colours their kind gives them.
void ListingDelegate::PaintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    text.PaintGround(painter, option);
    QString row = index.data(Qt::DisplayRole).toString();
    const auto* listing = qobject_cast<const ListingModel*>(index.model());
    const bool plain = listing && !listing->showsFile()
        && RowKind(index.data(ListingModel::RowKindRole).toInt()) == RowKind::Plain;
    const std::vector<TextSpan> keywords = plain ? BlockKeywords(row) : std::vector<TextSpan>{};
    if (keywords.empty()) {
        text.PaintText(painter, option, row, index.data(Qt::ForegroundRole));
    } else {
        QString only(row.size(), QLatin1Char(' '));
        for (const TextSpan& keyword : keywords) {
            for (int k = keyword.start; k < keyword.start + keyword.length; ++k)
                std::swap(only[k], row[k]);
        }
        text.PaintText(painter, option, row, index.data(Qt::ForegroundRole));
        text.PaintText(painter, option, only, QBrush(keywordColour(option.palette)));
    }
    text.PaintFocus(painter, option);
}

QSize ListingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize row = RowSize(option, index);
    const QString comment = index.data(ListingModel::UserCommentRole).toString();
    if (comment.isEmpty())
        return row;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    return {row.width() + qRound(commentShown(comment).size() * CharacterWidth(item.font)), row.height()};
}

QSize ListingDelegate::RowSize(const QStyleOptionViewItem& option, const QModelIndex& index) const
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
