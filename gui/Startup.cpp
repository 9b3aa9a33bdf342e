#include "gui/Startup.h"

#include "gui/MainWindow.h"

#include <QtCore/QTimer>

Corvane* StartMainWindow(const QStringList& arguments)
{
    auto* window = new Corvane;
    // The layout the user left, or else the whole screen.
    if (window->RestoreLayout())
        window->show();
    else
        window->showMaximized();
    // corvane FILE opens FILE once the window is on screen.
    if (arguments.size() > 1) {
        const QString path = arguments.at(1);
        QTimer::singleShot(0, window, [window, path] { window->OpenFile(path); });
    }
    return window;
}
