#include "gui/SideBySideDelegate.h"

#include "gui/ComparisonModels.h"
#include "gui/DarkScheme.h"
#include "gui/ListingDelegate.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>

namespace corvane {

namespace {

constexpr int kMargin = 4;

// The changed words stand out from their row's colour, selected or not.
QColor wordColour(const QColor& row)
{
    return row.lighter(170);
}

// Selected, a row keeps its colour, a little lighter, and the frame says it
// is selected; its changed words still stand out.
QColor selectedColour(const QColor& row)
{
    return row == kDarkBackground ? kDarkHighlight : row.lighter(125);
}

QColor rowColour(const QModelIndex& index)
{
    const QVariant background = index.data(Qt::BackgroundRole);
    return background.isValid() ? background.value<QBrush>().color() : kDarkBackground;
}

// The row's changed words on their colour, then the text over them: only the
// characters that the viewport shows.
void paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const qreal width = CharacterWidth(option.font);
    const qreal left = option.rect.left() + kMargin;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const auto [first, count] =
        VisibleCharacters(left, view ? view->viewport()->width() : option.rect.width(), width);
    const auto characters = [&](int start, int length) {
        return QRectF(left + start * width, option.rect.top(), length * width, option.rect.height());
    };
    for (const TextSpan& span : index.data(ChangedSpansRole).value<TextSpans>()) {
        if (span.start + span.length >= first && span.start <= first + count)
            painter->fillRect(characters(span.start, span.length), wordColour(rowColour(index)));
    }
    painter->setFont(option.font);
    painter->setPen(kDarkText);
    painter->drawText(characters(first, count + 2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString().mid(first, count));
}

} // namespace

int SideBySideDelegate::RowWidth(const QFont& font, int characters)
{
    return 2 * kMargin + qRound(characters * CharacterWidth(font)) + 1;
}

void SideBySideDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, selected ? selectedColour(rowColour(index)) : rowColour(index));
    paintText(painter, option, index);
    if (selected) {
        painter->setPen(kDarkText);
        painter->drawLine(option.rect.topLeft(), option.rect.topRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    painter->restore();
}

QSize SideBySideDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int characters = int(index.data(Qt::DisplayRole).toString().size());
    return {RowWidth(option.font, characters), QFontMetrics(option.font).height()};
}

} // namespace corvane
