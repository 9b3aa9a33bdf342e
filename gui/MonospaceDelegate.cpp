/*
 * Paints each row in layers, ground, marked span, text and focus, through one shared painter
 * object. The order matters: a mark painted later would cover the characters it is meant to set
 * off.
 */
#include "gui/MonospaceDelegate.h"

#include <QtGui/QFontMetrics>

namespace corvane {

MonospaceDelegate::MonospaceDelegate(int markRole, QObject* parent)
    : QStyledItemDelegate(parent)
    , markRole(markRole)
{
}

QColor MonospaceDelegate::markBackground() { return {0x2C, 0x55, 0x80}; }

void MonospaceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    text.PaintGround(painter, option);
    if (markRole != 0) {
        if (const QVariant mark = index.data(markRole); mark.isValid())
            text.MarkCharacters(painter, option, mark.toPoint().x(), mark.toPoint().y(), markBackground());
    }
    text.PaintText(painter, option, index.data(Qt::DisplayRole).toString(), index.data(Qt::ForegroundRole));
    text.PaintFocus(painter, option);
}

QSize MonospaceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const qsizetype characters = index.data(Qt::DisplayRole).toString().size();
    // The width comes from the character count alone, without measuring the string. Two characters
    // are added as room: 10 characters at 7.5 pixels give 12 * 7.5 = 90.
    return {qRound(qreal(characters + 2) * text.characterWidth(option.font)), QFontMetrics(option.font).height()};
}

} // namespace corvane
