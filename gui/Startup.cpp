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
    // corvane FILE opens FILE once the window is on screen; corvane OLD NEW
    // opens NEW and compares it with OLD.
    if (arguments.size() == 2) {
        const QString path = arguments.at(1);
        QTimer::singleShot(0, window, [window, path] { window->OpenFile(path); });
    } else if (arguments.size() > 2) {
        const QString older = arguments.at(1), newer = arguments.at(2);
        QTimer::singleShot(0, window, [window, older, newer] {
            if (window->OpenFile(newer))
                window->CompareWith(older);
        });
    }
    return window;
}
