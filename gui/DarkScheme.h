// The window's dark colours: light text on a dark blue-grey, a grey
// selection. The tree, the log, the listing's line and the comparison's
// side-by-side view all take them from here.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QPalette>

namespace corvane {

inline const QColor kDarkText(207, 191, 173);
inline const QColor kDarkBackground(31, 31, 39);
inline const QColor kDarkHighlight(64, 64, 64);

// base with the dark colours, the same in all three colour groups.
QPalette DarkPalette(const QPalette& base);

} // namespace corvane
