// Text that follows the user's zoom: one step is one point more or less than
// a view's own size, and the rows of a table grow and shrink with its font.
#pragma once

#include <QtCore/QString>

#include <algorithm>

class QWidget;

namespace corvane {

inline constexpr int kMinZoom = -5;
inline constexpr int kMaxZoom = 20;

inline int ClampZoom(int steps) { return std::clamp(steps, kMinZoom, kMaxZoom); }

// A table's rows at its own font size: rowHeight pixels for text of points
// whose lines are lineHeight pixels high.
struct RowScale {
    int points;
    int rowHeight;
    int lineHeight;
};

// The height of the rows for text of points with lines lineHeight high: the
// base's height grown or shrunk as much as the text, by its points or by its
// lines, whichever changes less when shrinking and more when growing, so
// that a row never gets lower than its text needs (rounded up).
int RowHeightAt(const RowScale& base, int points, int lineHeight);

// view in family at basePoints + steps; a table view's rows, baseRowHeight
// pixels high at step 0, follow the font (0: leave them).
void ApplyZoom(QWidget* view, const QString& family, int basePoints, int steps, int baseRowHeight = 0);

} // namespace corvane
