/*
 * Keeps the heaviest packages as shares of the DEX bytes, paints one bar for each and reports a
 * clicked one by name. SetOverview fills the list that painting and hit testing read. Both take a
 * bar's place from BarRow, so a click lands on the row that was drawn there.
 */
#include "gui/WeightChart.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

namespace corvane {

namespace {

constexpr int kRowHeight = 22;
constexpr int kLabelWidth = 260;

} // namespace

WeightChart::WeightChart(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(kBars * kRowHeight + 8);
    setCursor(Qt::PointingHandCursor);
}

void WeightChart::SetOverview(const AppOverview& overview)
{
    std::vector<PackageWeight> heaviest = overview.packages;
    // Both cutting the list at kBars and the scale in paintEvent, which takes the first share as
    // the greatest, rely on this order.
    std::sort(heaviest.begin(), heaviest.end(),
              [](const PackageWeight& a, const PackageWeight& b) { return a.bytes > b.bytes; });
    shown.clear();
    for (size_t k = 0; k < heaviest.size() && k < size_t(kBars); ++k) {
        shown.push_back({QString::fromStdString(heaviest[k].name),
                         overview.dexBytes ? double(heaviest[k].bytes) / double(overview.dexBytes) : 0.0});
    }
    update();
}

QRect WeightChart::BarRow(int bar) const
{
    // Rows touch without overlapping: bar 0 covers y 4 to 25, bar 1 starts at 26. They span the
    // whole width, so the label is clickable too.
    return QRect(0, 4 + bar * kRowHeight, width(), kRowHeight);
}

int WeightChart::BarAt(const QPoint& point) const
{
    for (size_t k = 0; k < shown.size(); ++k) {
        if (BarRow(int(k)).contains(point))
            return int(k);
    }
    return -1;
}

void WeightChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(31, 31, 39));
    // Bars are scaled to the heaviest one, and the floor avoids dividing by zero when every share
    // is 0. At width 700 the room is 370, so shares 0.4 and 0.1 give lengths 370 and 92.
    const double most = shown.empty() ? 1.0 : std::max(shown.front().share, 1e-9);
    const int room = std::max(width() - kLabelWidth - 70, 10);
    for (size_t k = 0; k < shown.size(); ++k) {
        const QRect row = BarRow(int(k));
        painter.setPen(QColor(207, 191, 173));
        painter.drawText(QRect(6, row.top(), kLabelWidth - 12, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                         painter.fontMetrics().elidedText(
                             shown[k].package.isEmpty() ? tr("(default package)") : shown[k].package, Qt::ElideLeft,
                             kLabelWidth - 12));
        const int length = std::max(1, int(room * shown[k].share / most));
        painter.fillRect(QRect(kLabelWidth, row.top() + 4, length, row.height() - 8), QColor(61, 170, 120));
        painter.drawText(QRect(kLabelWidth + length + 6, row.top(), 64, row.height()), Qt::AlignVCenter,
                         QStringLiteral("%1 %").arg(100.0 * shown[k].share, 0, 'f', 1));
    }
}

void WeightChart::mousePressEvent(QMouseEvent* event)
{
    if (const int bar = BarAt(event->position().toPoint()); bar >= 0)
        emit PackageChosen(shown[size_t(bar)].package);
}

} // namespace corvane
