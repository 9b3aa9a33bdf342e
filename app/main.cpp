#include "app/Corvane.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    auto* window = new Corvane;
    window->showMaximized();
    // corvane FILE opens FILE once the window is on screen.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const QString path = args.at(1);
        QTimer::singleShot(0, window, [window, path] { window->OpenFile(path); });
    }
    const int status = app.exec();
    // The window's destructor removes the listings this run wrote.
    delete window;
    return status;
}
