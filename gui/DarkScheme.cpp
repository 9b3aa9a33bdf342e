/*
 * Copies a palette and overwrites its text, ground and selection colours in three groups, so
 * losing focus or being disabled changes none of them.
 */
#include "gui/DarkScheme.h"

namespace corvane {

QPalette DarkPalette(const QPalette& base)
{
    // Roles not set below, such as HighlightedText, stay as in base.
    QPalette palette(base);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, kDarkText);
        palette.setColor(group, QPalette::Text, kDarkText);
        palette.setColor(group, QPalette::ButtonText, kDarkText);
        palette.setColor(group, QPalette::Button, kDarkBackground);
        palette.setColor(group, QPalette::Base, kDarkBackground);
        palette.setColor(group, QPalette::Window, kDarkBackground);
        palette.setColor(group, QPalette::Highlight, kDarkHighlight);
    }
    return palette;
}

} // namespace corvane
