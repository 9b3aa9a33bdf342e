#include "gui/ListingPane.h"

#include "gui/ListingDelegate.h"
#include <QtCore/QItemSelectionModel>
#include <QtGui/QFocusEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <optional>
#include <vector>

namespace corvane {

ListingPane::ListingPane(QTableView* view, QComboBox* methodBox, QLineEdit* searchField, QLineEdit* extraCommentLine,
                         QObject* parent)
    : QObject(parent)
    , view(view)
    , methodBox(methodBox)
    , searchField(searchField)
    , extraCommentLine(extraCommentLine)
{
    listing.Clear(tr("Disassembled dex"));
    view->setModel(&listing);
    view->setItemDelegate(new ListingDelegate(view));
    // One selection change first brings the current row into view, then shows its extra comment.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ListingPane::SelectionChanged);
    // Kept from here: the filter also sees the viewport's last events while
    // the view is being destroyed, when the view can no longer be asked.
    viewport = view->viewport();
    viewport->installEventFilter(this);
    SetUpMethodBox();
}

// A class of hundreds of methods lists them in a box of bounded height;
// typing filters the list to the entries that hold the text, anywhere in
// them.
void ListingPane::SetUpMethodBox()
{
    methodBox->setEditable(true);
    methodBox->setInsertPolicy(QComboBox::NoInsert);
    methodBox->setMaxVisibleItems(kMethodBoxRows);
    auto* completer = new QCompleter(methodBox->model(), methodBox);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(kMethodBoxRows);
    methodBox->setCompleter(completer);
    // The box's own matching of typed text would also choose an entry typed
    // whole each time the box loses the focus, and jump there: Enter alone
    // goes to what was typed.
    QLineEdit* typing = methodBox->lineEdit();
    disconnect(typing, &QLineEdit::returnPressed, methodBox, nullptr);
    disconnect(typing, &QLineEdit::editingFinished, methodBox, nullptr);
    connect(typing, &QLineEdit::returnPressed, this, &ListingPane::GoToTypedHeading);
    methodBox->installEventFilter(this);  // the box has the focus for its text field
}

// Left for elsewhere (not for its own list), the method box shows the entry
// on screen again; after Enter, what was typed stays to be corrected. A
// listing made shorter (a pane opens below it) keeps its selected row in
// view when it was.
bool ListingPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == methodBox && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        methodBox->setEditText(methodBox->itemText(methodBox->currentIndex()));
    if (watched == viewport && event->type() == QEvent::Resize)
        KeepCurrentRowInView(static_cast<QResizeEvent*>(event)->oldSize().height());
    return QObject::eventFilter(watched, event);
}

void ListingPane::KeepCurrentRowInView(int oldHeight)
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return;
    const QRect row = view->visualRect(current);
    if (row.top() >= 0 && row.top() < oldHeight && row.bottom() > view->viewport()->height())
        ScrollVertically(current, QAbstractItemView::EnsureVisible);
}

void ListingPane::SelectionChanged()
{
    const QModelIndex current = view->currentIndex();
    if (current.isValid())
        ScrollVertically(current, QAbstractItemView::EnsureVisible);
    const bool onRow = current.isValid() && current.row() < listing.rowCount();
    extraCommentLine->setText(onRow ? listing.ExtraComment(current.row()) : QString());
    extraCommentLine->setCursorPosition(0);
    if (onRow)
        FollowWithMethodBox(current.row());
}

// The row comes into view by scrolling up or down only: a listing's rows are
// far wider than the view, and their text starts at the left.
void ListingPane::ScrollVertically(const QModelIndex& index, QAbstractItemView::ScrollHint hint)
{
    const int left = view->horizontalScrollBar()->value();
    view->scrollTo(index, hint);
    view->horizontalScrollBar()->setValue(left);
}

// The method box shows the method that row belongs to: the last heading at
// or above it. Its field shows the entry's text first: a box that finds its
// field's text changed filters its completer's whole list again, a quarter
// of a millisecond of every selection in a class of a thousand methods, and
// only typing needs that.
void ListingPane::FollowWithMethodBox(int row)
{
    const auto after = std::upper_bound(headingRows.begin(), headingRows.end(), row);
    if (after == headingRows.begin())
        return;
    const int entry = int(after - headingRows.begin()) - 1;
    methodBox->lineEdit()->setText(methodBox->itemText(entry));
    methodBox->setCurrentIndex(entry);
}

QString ListingPane::SelectedRowsText() const
{
    QList<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QStringList texts;
    for (const int row : rows)
        texts << listing.RowText(row);
    return texts.join(QLatin1Char('\n'));
}

void ListingPane::ShowListing(const QString& path, const QString& title, ListingModel::RowsSource rows)
{
    extraCommentLine->clear();
    headingRows.clear();
    if (path.isEmpty())
        return;
    lastSearchRow = 0;
    // Clearing the selection is a selection change: the selection handler
    // still sees the previous listing's current row and extra comments.
    view->clearSelection();
    if (const Expected<void> loaded = listing.Load(path, title, std::move(rows)); !loaded) {
        // A listing that cannot be read (a damaged file of the cache) shows
        // nothing, rather than the class shown before under this one's name.
        listing.Clear(title);
        methodBox->clear();
        emit Said(tr("[WARNING] listing not shown: %1").arg(QString::fromStdString(loaded.error())));
        return;
    }
    ShowHeadings();
}

void ListingPane::ShowText(const QByteArray& text, const QString& title, ListingModel::RowsSource rows)
{
    extraCommentLine->clear();
    headingRows.clear();
    lastSearchRow = 0;
    view->clearSelection();
    listing.SetListing(text, title, std::move(rows));
    ShowHeadings();
}

void ListingPane::ShowHeadings()
{
    methodBox->clear();
    QStringList headings;
    for (const ListingModel::Heading& heading : listing.headings()) {
        headings << heading.text;
        headingRows << heading.row;
    }
    methodBox->addItems(headings);
    FitColumnToRows();
    view->scrollToTop();
}

// The column is as wide as the widest row, but no narrower than its title;
// the last column stretches over the rest of the view. The rows with the most
// bytes are the widest in a listing's fixed-width font, so only they are
// measured, the way the view measures any row.
void ListingPane::FitColumnToRows()
{
    constexpr int kMeasuredRows = 4;
    std::vector<std::pair<int, int>> longest;  // (bytes, row), the longest first
    for (int r = 0; r < listing.rowCount(); ++r) {
        const int length = listing.LineLength(r);
        if (int(longest.size()) == kMeasuredRows && length <= longest.back().first)
            continue;
        const auto at = std::upper_bound(longest.begin(), longest.end(), std::make_pair(length, r),
                                         [](const auto& a, const auto& b) { return a.first > b.first; });
        longest.insert(at, {length, r});
        if (int(longest.size()) > kMeasuredRows)
            longest.pop_back();
    }
    int width = 0;
    for (const auto& [length, row] : longest)
        width = std::max(width, view->sizeHintForIndex(listing.index(row, 0)).width());
    QHeaderView* header = view->horizontalHeader();
    header->resizeSection(0, std::max(width, header->isHidden() ? 0 : header->sectionSizeHint(0)));
}

void ListingPane::Clear()
{
    // The rows go, and a selected row with them: the line no longer shows its comment.
    view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    view->clearSelection();
    listing.Clear(tr("Disassembled dex"));
    extraCommentLine->clear();
    methodBox->clear();
    headingRows.clear();
    lastSearchRow = 0;
}

void ListingPane::SelectCentred(int row)
{
    const QModelIndex index = listing.index(row, 0);
    view->setCurrentIndex(index);
    ScrollVertically(index, QAbstractItemView::PositionAtCenter);
}

int ListingPane::currentRow() const
{
    return std::max(view->currentIndex().row(), 0);
}

void ListingPane::SelectRow(int row)
{
    if (row >= 0 && row < listing.rowCount())
        view->selectionModel()->setCurrentIndex(listing.index(row, 0), QItemSelectionModel::ClearAndSelect);
}

int ListingPane::scrollPosition() const { return view->verticalScrollBar()->value(); }

void ListingPane::setScrollPosition(int position) { view->verticalScrollBar()->setValue(position); }

void ListingPane::GoToHeading(int index)
{
    if (index < 0 || index >= headingRows.size())
        return;
    const QModelIndex row = listing.index(headingRows.at(index), 0);
    if (view->currentIndex() != row)
        emit Leaving(currentRow());
    ScrollVertically(row, QAbstractItemView::PositionAtCenter);
    view->setCurrentIndex(row);
}

// An entry chosen in the box's list is gone to by the box as well, after
// Enter has put its text in the field: the second time is no second jump.
void ListingPane::GoToTypedHeading()
{
    if (headingRows.isEmpty())
        return;
    if (const std::optional<int> heading = listing.HeadingNamed(methodBox->lineEdit()->text()))
        GoToHeading(*heading);
}

void ListingPane::FollowGoto(int row)
{
    if (const std::optional<int> label = listing.LabelRowFor(row)) {
        emit Leaving(currentRow());
        SelectCentred(*label);
    }
}

void ListingPane::Search(int start, int step)
{
    const std::optional<int> found = listing.Find(searchField->text(), start, step);
    if (!found) {
        emit Said(tr("Text not found..."));
        return;
    }
    emit Leaving(currentRow());
    view->setCurrentIndex(listing.index(*found, 0));
    lastSearchRow = *found;
    ScrollVertically(listing.index(*found, 0), QAbstractItemView::PositionAtCenter);
}

// From the row after the current one; with no current row, from where the
// last search stopped (the first row after a listing is shown).
void ListingPane::SearchForward()
{
    const int n = listing.rowCount();
    if (n == 0)
        return;
    const int current = view->currentIndex().row();
    if (current >= 0)
        lastSearchRow = (current + 1) % n;
    Search(lastSearchRow, +1);
}

// From the row before the current one, and from the last row when the first is current.
void ListingPane::SearchBackward()
{
    const int n = listing.rowCount();
    if (n == 0)
        return;
    const int current = view->currentIndex().row();
    if (current == 0)
        lastSearchRow = n - 1;
    else if (current > 0)
        lastSearchRow = current - 1;
    Search(lastSearchRow, -1);
}

} // namespace corvane
