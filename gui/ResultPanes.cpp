#include "gui/ResultPanes.h"

#include <QtWidgets/QDockWidget>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace corvane {

namespace {

// Of the main window's height, what a pane opens at: the listing keeps the rest.
constexpr double kPaneHeightShare = 0.4;
// Of the window's width, the most a column of names takes.
constexpr double kNameColumnShare = 0.35;

} // namespace

void OpenResultPane(QDockWidget* dock)
{
    const bool wasHidden = dock->isHidden();
    dock->show();
    dock->raise();
    auto* window = qobject_cast<QMainWindow*>(dock->parentWidget());
    if (wasHidden && window)
        window->resizeDocks({dock}, {int(window->height() * kPaneHeightShare)}, Qt::Vertical);
}

void FitColumnsToText(QTableView* view, std::initializer_list<int> columns)
{
    const int widest = std::max(1, int(view->window()->width() * kNameColumnShare));
    for (const int column : columns) {
        view->resizeColumnToContents(column);
        view->setColumnWidth(column, std::min(view->columnWidth(column), widest));
    }
}

} // namespace corvane
