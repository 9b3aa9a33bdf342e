#include "gui/FontZoom.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace corvane {

namespace {

int roundedUp(int numerator, int denominator)
{
    return (numerator + denominator - 1) / denominator;
}

} // namespace

int RowHeightAt(const RowScale& base, int points, int lineHeight)
{
    const int byPoints = roundedUp(base.rowHeight * points, base.points);
    const int byLines = roundedUp(base.rowHeight * lineHeight, std::max(1, base.lineHeight));
    return std::max({1, byPoints, byLines});
}

// A header keeps its sections at least its least height high, and would
// hold them up when the font shrinks: that goes down with the rows.
void ApplyZoom(QWidget* view, const QString& family, int basePoints, int steps, int baseRowHeight)
{
    const int points = std::max(1, basePoints + steps);
    QFont font = view->font();
    font.setFamily(family);
    font.setPointSize(points);
    view->setFont(font);
    auto* table = qobject_cast<QTableView*>(view);
    if (!table || baseRowHeight <= 0)
        return;
    QFont baseFont = font;
    baseFont.setPointSize(basePoints);
    const RowScale base{basePoints, baseRowHeight, QFontMetrics(baseFont).height()};
    const int height = RowHeightAt(base, points, QFontMetrics(font).height());
    table->verticalHeader()->setMinimumSectionSize(height);
    table->verticalHeader()->setDefaultSectionSize(height);
}

} // namespace corvane
