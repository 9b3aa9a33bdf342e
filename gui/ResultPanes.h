// What the panes of results below the listing (the usages, search
// everywhere) share: they open tall enough to read a screenful of rows, and
// their columns of names are as wide as the names, within a share of the
// window; a longer name is elided in its middle (the view's elide mode) and
// shows whole in its tooltip (the model's).
#pragma once

#include <initializer_list>

class QDockWidget;
class QTableView;

namespace corvane {

// Shows dock and brings it to the front of any it shares its place with; a
// dock that was hidden opens at a share of its main window's height.
void OpenResultPane(QDockWidget* dock);

// The columns as wide as their widest text among the first rows, each at most
// a share of the window's width.
void FitColumnsToText(QTableView* view, std::initializer_list<int> columns);

} // namespace corvane
