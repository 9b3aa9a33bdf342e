// How the hits of search everywhere show what matched: the text column's
// match is painted on a coloured ground, where marks around it would shift
// the code a reader compares. A match too far right for the column is
// brought into view, with an ellipsis for the text cut before it.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace corvane {

class MatchDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The ground of a match, and its text.
    static QColor matchBackground();
    static QColor matchText();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace corvane
