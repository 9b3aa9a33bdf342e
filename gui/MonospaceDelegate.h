// How the bytecode pane and its hex view paint their rows: fixed-pitch text
// painted fast (every selection repaints a screenful of both), a span of a
// row's characters marked on a colour of its own.
#pragma once

#include "gui/FixedPitchPainter.h"

#include <QtWidgets/QStyledItemDelegate>

namespace corvane {

class MonospaceDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // markRole, when not 0, is the model's role whose QPoint(first, count)
    // names the characters of a row to mark.
    explicit MonospaceDelegate(int markRole, QObject* parent = nullptr);

    static QColor markBackground();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int markRole;
    mutable FixedPitchPainter text;
};

} // namespace corvane
