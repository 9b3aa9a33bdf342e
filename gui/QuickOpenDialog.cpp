/*
 * Drives the popup over a model it is handed. A change of the field's text makes Narrow refilter
 * the model and select its first row, while Enter, an activation or a click ends in Choose, which
 * hides the popup and emits Chosen with the row's location. Key presses meant for the field pass
 * through eventFilter first, so the list can move while typing goes on.
 */
#include "gui/QuickOpenDialog.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

namespace corvane {

QuickOpenDialog::QuickOpenDialog(QuickOpenModel* model, QWidget* parent)
    : QDialog(parent)
    , model(model)
    , field(new QLineEdit(this))
    , list(new QListView(this))
{
    setObjectName(QStringLiteral("quickOpen"));
    setWindowTitle(tr("Quick open"));
    resize(640, 420);
    field->setObjectName(QStringLiteral("quickOpenField"));
    field->setPlaceholderText(tr("Part of a class or method name"));
    list->setObjectName(QStringLiteral("quickOpenList"));
    list->setModel(model);
    list->setUniformItemSizes(true);  // tens of thousands of rows: no row is measured on its own
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(field);
    layout->addWidget(list);
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, &QuickOpenDialog::Narrow);
    connect(field, &QLineEdit::returnPressed, this, [this] { Choose(list->currentIndex().row()); });
    connect(list, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { Choose(index.row()); });
    connect(list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { Choose(index.row()); });
}

void QuickOpenDialog::Start()
{
    field->clear();
    // Called directly, as clear() emits no textChanged when the field was already empty, and a
    // newly set app would then not be gathered.
    Narrow(QString());
    show();
    raise();
    activateWindow();
    field->setFocus();
}

void QuickOpenDialog::Narrow(const QString& text)
{
    model->Filter(text);
    // Filter resets the model, which drops the current index. With row 0 current again, Enter
    // opens the best match; with no rows it passes row -1, which Choose turns away.
    if (model->rowCount() > 0)
        list->setCurrentIndex(model->index(0, 0));
}

// A click may also count as an activation: the first one chooses.
void QuickOpenDialog::Choose(int row)
{
    if (!isVisible() || row < 0 || row >= model->rowCount())
        return;
    // Copied, as location() refers into the model's entries, which a receiver of Chosen may
    // replace.
    const Location where = model->location(row);
    hide();
    emit Chosen(where);
}

// The arrow and page keys move through the list while the field keeps the focus.
bool QuickOpenDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            QApplication::sendEvent(list, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace corvane
