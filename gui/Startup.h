// What main does before the event loop: the main window, shown maximized,
// with the file named on the command line opened once the loop runs.
#pragma once

#include <QtCore/QStringList>

class Corvane;

// arguments as QCoreApplication::arguments() gives them; the caller owns the window.
Corvane* StartMainWindow(const QStringList& arguments);
