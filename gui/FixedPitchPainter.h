// Rows of fixed-pitch text painted fast, for the views that repaint a
// screenful on every selection: the listing, the bytecode pane and its hex
// view. The style's item painting shaped, elided and measured each row's
// text over again, most of the time a selection took; here the row's glyphs
// are looked up in its font and placed a character's width apart, and only
// the characters in view are drawn. A row with a character the font lacks,
// or one that needs shaping or runs right to left, is drawn as text.
#pragma once

#include <QtGui/QFont>
#include <QtGui/QRawFont>
#include <QtWidgets/QStyleOptionViewItem>

class QPainter;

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

class FixedPitchPainter {
public:
    // The width of a character of font.
    qreal characterWidth(const QFont& font);

    // What the style paints of a row, in its order: the selection's ground,
    // the text in the selection's colour or in foreground (the palette's
    // text when not valid), the focus frame. Between ground and text,
    // MarkCharacters colours the ground of some characters.
    void PaintGround(QPainter* painter, const QStyleOptionViewItem& option) const;
    void MarkCharacters(QPainter* painter, const QStyleOptionViewItem& option, int first, int count,
                        const QColor& colour);
    void PaintText(QPainter* painter, const QStyleOptionViewItem& option, const QString& text,
                   const QVariant& foreground);
    void PaintFocus(QPainter* painter, const QStyleOptionViewItem& option) const;

private:
    // The font's glyphs and the width of its characters, looked up once per font.
    void UseFont(const QFont& font);
    // Where a row's text starts: after the style's margin.
    static qreal TextLeft(const QStyleOptionViewItem& option);
    // Draws characters from at on the baseline; false when the font lacks one.
    bool DrawGlyphs(QPainter* painter, const QString& characters, QPointF at) const;
    void PaintTextByStyle(QPainter* painter, const QStyleOptionViewItem& option, const QString& characters,
                          int first, const QVariant& foreground) const;

    bool known = false;  // font's glyphs looked up
    QFont font;
    QRawFont raw;
    qreal width = 1;
    int ascent = 0;
    int height = 0;
};

} // namespace corvane
