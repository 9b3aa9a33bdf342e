#include "gui/FixedPitchPainter.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGlyphRun>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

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

namespace {

QStyle* styleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

void FixedPitchPainter::UseFont(const QFont& wanted)
{
    if (known && wanted == font)
        return;
    known = true;
    font = wanted;
    raw = QRawFont::fromFont(font);
    width = CharacterWidth(font);
    const QFontMetrics metrics(font);
    ascent = metrics.ascent();
    height = metrics.height();
}

qreal FixedPitchPainter::characterWidth(const QFont& wanted)
{
    UseFont(wanted);
    return width;
}

qreal FixedPitchPainter::TextLeft(const QStyleOptionViewItem& option)
{
    return option.rect.left() + styleOf(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
}

void FixedPitchPainter::PaintGround(QPainter* painter, const QStyleOptionViewItem& option) const
{
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
}

void FixedPitchPainter::MarkCharacters(QPainter* painter, const QStyleOptionViewItem& option, int first, int count,
                                       const QColor& colour)
{
    UseFont(option.font);
    painter->fillRect(QRectF(TextLeft(option) + first * width, option.rect.top(), count * width, option.rect.height()),
                      colour);
}

// Only characters before the combining marks (U+0300) stand one glyph each,
// left to right, in their own form; others (a right-to-left string, an
// accent laid over a letter, a surrogate pair) are left to the text layout.
bool FixedPitchPainter::DrawGlyphs(QPainter* painter, const QString& characters, QPointF at) const
{
    if (!raw.isValid()
        || std::any_of(characters.begin(), characters.end(), [](QChar c) { return c.unicode() >= 0x300; }))
        return false;
    const QList<quint32> indexes = raw.glyphIndexesForString(characters);
    if (indexes.size() != characters.size() || indexes.contains(0))
        return false;
    QList<QPointF> positions(indexes.size());
    for (qsizetype k = 0; k < positions.size(); ++k)
        positions[k] = QPointF(qreal(k) * width, 0);
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter->drawGlyphRun(at, run);
    return true;
}

// Only the characters the viewport shows, and a few either side: a row can
// be thousands of characters long. The text stands where the style puts it:
// after its margin, its line centred in the row.
void FixedPitchPainter::PaintText(QPainter* painter, const QStyleOptionViewItem& option, const QString& text,
                                  const QVariant& foreground)
{
    UseFont(option.font);
    const qreal left = TextLeft(option);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const auto [first, count] = VisibleCharacters(left, view ? view->viewport()->width() : option.rect.width(), width);
    const QString characters = text.mid(first, count);
    if (characters.isEmpty())
        return;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setPen(selected               ? option.palette.color(QPalette::HighlightedText)
                    : foreground.isValid() ? foreground.value<QBrush>().color()
                                           : option.palette.color(QPalette::Text));
    const int top = option.rect.top() + (option.rect.height() - height) / 2;
    const bool drawn = DrawGlyphs(painter, characters, QPointF(left + first * width, top + ascent));
    painter->restore();
    if (!drawn)
        PaintTextByStyle(painter, option, characters, first, foreground);
}

// The characters from first as the style lays them out and paints them,
// without its ground or focus frame, which stand already.
void FixedPitchPainter::PaintTextByStyle(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QString& characters, int first, const QVariant& foreground) const
{
    QStyleOptionViewItem item = option;
    item.features |= QStyleOptionViewItem::HasDisplay;
    item.text = characters;
    item.state &= ~QStyle::State_HasFocus;
    if (foreground.isValid())
        item.palette.setBrush(QPalette::Text, foreground.value<QBrush>());
    if (first > 0) {
        // Room for characters twice as wide as the font's: the style would
        // shorten text that does not fit.
        item.rect.setLeft(item.rect.left() + qRound(first * width));
        item.rect.setWidth(qRound((2 * characters.size() + 2) * width));
    }
    styleOf(option)->drawControl(QStyle::CE_ItemViewItem, &item, painter, option.widget);
}

// The frame of the current row, as the style draws it when the view has the focus.
void FixedPitchPainter::PaintFocus(QPainter* painter, const QStyleOptionViewItem& option) const
{
    if (!(option.state & QStyle::State_HasFocus))
        return;
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(option);
    frame.rect = option.rect;
    frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    frame.backgroundColor = option.palette.color((option.state & QStyle::State_Selected) ? QPalette::Highlight
                                                                                         : QPalette::Window);
    styleOf(option)->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, option.widget);
}

} // namespace corvane
