#include "gui/SideBySideDelegate.h"

#include "gui/ComparisonModels.h"
#include "gui/DarkScheme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>

#include <algorithm>

namespace corvane {

namespace {

constexpr int kMargin = 4;

// Fractional: over thousands of characters a rounded width would drift.
qreal characterWidth(const QFont& font)
{
    return std::max<qreal>(1, QFontMetricsF(font).horizontalAdvance(QLatin1Char('M')));
}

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

} // namespace

int SideBySideDelegate::RowWidth(const QFont& font, int characters)
{
    return 2 * kMargin + qRound(characters * characterWidth(font)) + 1;
}

void SideBySideDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant background = index.data(Qt::BackgroundRole);
    const QColor row = background.isValid() ? background.value<QBrush>().color() : kDarkBackground;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, selected ? selectedColour(row) : row);

    const qreal width = characterWidth(option.font);
    const qreal textLeft = option.rect.left() + kMargin;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int shown = view ? view->viewport()->width() : option.rect.width();
    // The characters from the viewport's left edge to its right, and a few more.
    const int first = std::max(0, int(-textLeft / width) - 4);
    const int count = int(shown / width) + 8;
    const auto spanRect = [&](int start, int length) {
        return QRectF(textLeft + start * width, option.rect.top(), length * width, option.rect.height());
    };
    for (const TextSpan& span : index.data(ChangedSpansRole).value<TextSpans>()) {
        if (span.start + span.length >= first && span.start <= first + count)
            painter->fillRect(spanRect(span.start, span.length), wordColour(row));
    }
    painter->setFont(option.font);
    painter->setPen(kDarkText);
    painter->drawText(spanRect(first, count + 2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      text.mid(first, count));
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
