#include "gui/MainWindow.h"
#include "gui/Startup.h"

#include <QtWidgets/QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Corvane* window = StartMainWindow(QApplication::arguments());
    const int status = app.exec();
    // The window's destructor removes the listings this run wrote.
    delete window;
    return status;
}
