#include "gui/FontZoom.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace corvane {

void ApplyZoom(QWidget* view, const QString& family, int basePoints, int steps, int baseRowHeight)
{
    const int points = std::max(1, basePoints + steps);
    QFont font = view->font();
    font.setFamily(family);
    font.setPointSize(points);
    view->setFont(font);
    if (auto* table = qobject_cast<QTableView*>(view); table && baseRowHeight > 0)
        table->verticalHeader()->setDefaultSectionSize((baseRowHeight * points + basePoints - 1) / basePoints);
}

} // namespace corvane
