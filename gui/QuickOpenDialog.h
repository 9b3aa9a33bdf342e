// Quick open: a small popup with a field and the list of classes and methods
// that narrows while one types. Enter, or a click, goes to the chosen one.
#pragma once

#include "gui/QuickOpenModel.h"

#include <QtWidgets/QDialog>

class QLineEdit;
class QListView;

namespace corvane {

class QuickOpenDialog : public QDialog {
    Q_OBJECT

public:
    QuickOpenDialog(QuickOpenModel* model, QWidget* parent);

    // Shows the popup with an empty field and the whole list.
    void Start();

signals:
    void Chosen(const corvane::Location& where);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Narrow(const QString& text);
    void Choose(int row);

    QuickOpenModel* model;
    QLineEdit* field;
    QListView* list;
};

} // namespace corvane
