#include "gui/MainWindow.h"
#include "gui/QuitOnSignals.h"
#include "gui/Startup.h"

#include <QtWidgets/QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Corvane* window = StartMainWindow(QApplication::arguments());
    // Stopped by a signal, the program ends as File > Exit ends it.
    const corvane::QuitOnSignals quitOnSignals([window] {
        window->close();
        QApplication::quit();
    });
    const int status = app.exec();
    // The window's destructor removes the listings this run wrote.
    delete window;
    return status;
}
