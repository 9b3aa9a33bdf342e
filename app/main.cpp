#include "app/Corvane.h"

#include <QtWidgets/QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    auto* window = new Corvane;
    window->showMaximized();
    const int status = app.exec();
    // The window's destructor removes the listings this run wrote.
    delete window;
    return status;
}
