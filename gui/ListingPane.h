// The listing pane: the listing table, the method box and the search field of
// the toolbar, and the line under the listing that shows the selected row's
// extra comment. It shows one class listing at a time and moves through it:
// to a method, to the label of a goto, to the next row that holds a text.
// The method box takes typing: its list shows the entries that hold the text
// typed, and Enter goes to the entry it names.
#pragma once

#include "gui/ListingModel.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtWidgets/QAbstractItemView>

#include <optional>
#include <string_view>

class QComboBox;
class QLineEdit;
class QTableView;

namespace corvane {

class ListingPane : public QObject {
    Q_OBJECT

public:
    // Entries the method box's lists show at once, before they scroll.
    static constexpr int kMethodBoxRows = 20;

    ListingPane(QTableView* view, QComboBox* methodBox, QLineEdit* searchField, QLineEdit* extraCommentLine,
                QObject* parent = nullptr);

    ListingModel& model() { return listing; }

    // Shows the listing file at path under title; rows says what its rows
    // are, when asked. A path that cannot be read leaves the listing on
    // screen, but its method box then leads nowhere.
    void ShowListing(const QString& path, const QString& title, ListingModel::RowsSource rows);
    // Shows a class written in memory: its text and rows, and when it is
    // written otherwise than its listing file writes it, the rows of that
    // file, to match them with.
    void ShowText(std::string_view text, const QString& title, ListingModel::RowsSource rows,
                  ListingModel::RowsSource fileRows = {});
    // Nothing on screen, as before the first listing.
    void Clear();

    // The row of method box entry index: centred and selected; from the row
    // already selected, no jump to remember.
    void GoToHeading(int index);
    // The entry that the method box's text names (see ListingModel::HeadingNamed).
    void GoToTypedHeading();
    // A double-click on a goto row selects the row of its label.
    void FollowGoto(int row);
    // The next row, after the current one and around the end, that holds the
    // search field's text, ignoring case; Said("Text not found...") when
    // there is none.
    void SearchForward();
    void SearchBackward();

    // The row, centred and selected.
    void SelectCentred(int row);
    // The selected row; 0 when there is none.
    int currentRow() const;
    // The selected row; nothing when there is none.
    std::optional<int> selectedRow() const;
    // The row selected where it stands, without scrolling.
    void SelectRow(int row);
    // How far the listing is scrolled down, and back to that.
    int scrollPosition() const;
    void setScrollPosition(int position);
    // The column as wide as the widest row in the view's font.
    void FitColumnToRows();
    // The selected rows' texts, one line each, top to bottom.
    QString SelectedRowsText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A jump inside the listing (method box, goto, search hit) is about to
    // leave row.
    void Leaving(int row);
    // A message for the log.
    void Said(const QString& message);

private:
    void SetUpMethodBox();
    // Before another listing is shown.
    void LeaveListing();
    // After it is: its headings in the method box, from its top.
    void ShowHeadings();
    void SelectionChanged();
    // After the view's height changed from oldHeight.
    void KeepCurrentRowInView(int oldHeight);
    void ScrollVertically(const QModelIndex& index, QAbstractItemView::ScrollHint hint);
    void FollowWithMethodBox(int row);
    void Search(int start, int step);

    QTableView* view;
    QObject* viewport = nullptr;
    QComboBox* methodBox;
    QLineEdit* searchField;
    QLineEdit* extraCommentLine;
    ListingModel listing;
    QList<int> headingRows;  // per method box entry: its row, while the listing on screen is the box's
    int lastSearchRow = 0;   // where the last search started or matched
};

} // namespace corvane
