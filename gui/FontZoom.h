// Text that follows the user's zoom: one step is one point more or less than
// a view's own size, and the rows of a table grow with its font.
#pragma once

#include <QtCore/QString>

#include <algorithm>

class QWidget;

namespace corvane {

inline constexpr int kMinZoom = -5;
inline constexpr int kMaxZoom = 20;

inline int ClampZoom(int steps) { return std::clamp(steps, kMinZoom, kMaxZoom); }

// view in family at basePoints + steps; a table view's rows, baseRowHeight
// pixels high at step 0, grow in proportion (0: leave them).
void ApplyZoom(QWidget* view, const QString& family, int basePoints, int steps, int baseRowHeight = 0);

} // namespace corvane
