/*
 * Keeps the bytecode table, its hex table and the class listing in step. A class newly on screen,
 * or the pane being shown, leads to ShowClass, which disassembles the class unless it is already
 * held and then selects the line for the listing's current row. Later moves arrive through the
 * selection signals connected in the constructor, and the following flag keeps a move made by one
 * side from being sent back by the other.
 */
#include "gui/BytecodePane.h"

#include "disasm/Disassembler.h"
#include "gui/MonospaceDelegate.h"
#include "session/AppSession.h"

#include <QtCore/QScopeGuard>

#include <algorithm>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTableView>

namespace corvane {

BytecodePane::BytecodePane(QDockWidget* dock, QTableView* view, QTableView* hexView, QTableView* listingView,
                           ClassBrowser& browser, ListingPane& listing, QObject* parent)
    : QObject(parent)
    , dock(dock)
    , view(view)
    , hexView(hexView)
    , listingView(listingView)
    , browser(browser)
    , listing(listing)
{
    // The model is set before the connections below, because setting a model gives the view a new
    // selection model and a connection to the former one would hear nothing. For the same reason
    // listingView needs its model before this object is made.
    view->setModel(&lines);
    view->setItemDelegate(new MonospaceDelegate(0, view));
    hexView->setModel(&bytes);
    hexView->setItemDelegate(new MonospaceDelegate(CodeItemHex::MarkedCharactersRole, hexView));
    connect(&browser, &ClassBrowser::ClassShown, this, &BytecodePane::ShowClass);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        // The hex follows whichever side began the move, while FollowBytecodeRow returns at once
        // when the listing began it.
        ShowBytesOf(current.row());
        FollowBytecodeRow(current.row());
    });
    connect(listingView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { FollowListingRow(current.row()); });
}

void BytecodePane::SetApp(const AppSession* opened)
{
    app = opened;
    // A ClassRef is only a pair of indices, so the same pair in the next app would pass for the
    // class already held; the reset makes ShowClass disassemble again.
    shownClass.reset();
    lines.Clear();
    bytes.Clear();
    ShowClass();
}

// Shown, the pane takes two fifths of the window's width the first time, so
// that a line reads whole beside the listing.
void BytecodePane::SetShown(bool shown)
{
    dock->setVisible(shown);
    if (shown && !sized) {
        // A window 1500 wide gives the dock 600. Later calls leave the width as it stands.
        if (auto* window = qobject_cast<QMainWindow*>(dock->parentWidget()))
            window->resizeDocks({dock}, {window->width() * 2 / 5}, Qt::Horizontal);
        sized = true;
    }
    ShowClass();
}

// Disassembled when the pane is on screen and the class changed; the
// listing's selected row is followed at once.
void BytecodePane::ShowClass()
{
    const std::optional<ClassRef> shown = browser.shownClass();
    // Visibility is asked relative to the parent, so a dock that is open counts as shown even
    // while the window itself is not on screen yet.
    if (!dock->isVisibleTo(dock->parentWidget()) || !app || !shown || shown->dex >= app->dexCount())
        return;
    if (shown != shownClass) {
        const SessionDex& dex = app->dex(shown->dex);
        lines.Show(Disassembler(dex.bytes(), dex.model()).Class(shown->classIndex));
        // A model reset drops the view's current row without emitting currentRowChanged, so the
        // former class's hex has to be cleared here.
        bytes.Clear();
        FitColumnToLines();
        // Set before the listing is followed below: that selection reaches ShowBytesOf, which
        // returns early without a shownClass.
        shownClass = shown;
    }
    FollowListingRow(listing.currentRow());
}

// The column as wide as the longest line in the view's font, which has
// characters of one width: measured once, not per row.
void BytecodePane::FitColumnToLines()
{
    qsizetype longest = 0;
    for (int r = 0; r < lines.rowCount(); ++r)
        longest = std::max(longest, lines.index(r).data().toString().size());
    view->setColumnWidth(0, view->fontMetrics().horizontalAdvance(QString(int(longest) + 2, QLatin1Char('0'))));
}

// The code item of the line's method, the line's bytes marked and in view.
void BytecodePane::ShowBytesOf(int row)
{
    const std::optional<BytecodeModel::MethodLine> line = lines.MethodLineAt(row);
    if (!line || !app || !shownClass)
        return;
    bytes.Show(app->dex(shownClass->dex).bytes(), *line->method, line->line);
    hexView->setColumnWidth(0, hexView->fontMetrics().horizontalAdvance(QString(bytes.longestRow() + 2, QLatin1Char('0'))));
    // When RowOf gives a negative row, the view scrolls to the first one.
    hexView->scrollTo(bytes.index(std::max(0, bytes.RowOf(bytes.marked().offset))));
}

void BytecodePane::FollowListingRow(int row)
{
    // A row of -1 is what an invalid index gives, as when the listing has no current row.
    if (following || lines.isEmpty() || row < 0)
        return;
    const ClassRows& rows = listing.model().classRows();
    const std::optional<uint32_t> method = rows.MethodAt(uint32_t(row));
    if (!method)
        return;
    const uint32_t address = rows.address(uint32_t(row));
    // A listing row without a code address asks for none, and RowOf answers with the method's
    // heading.
    const int line = lines.RowOf(*method, address == kNoCodeAddress ? std::nullopt : std::optional(address));
    if (line < 0)
        return;
    // setCurrentIndex emits currentRowChanged before it returns, so the flag must be up first; the
    // guard lowers it however the function is left.
    following = true;
    const auto done = qScopeGuard([this] { following = false; });
    view->selectionModel()->setCurrentIndex(lines.index(line), QItemSelectionModel::ClearAndSelect);
    view->scrollTo(lines.index(line));
}

void BytecodePane::FollowBytecodeRow(int row)
{
    const std::optional<BytecodeModel::Place> place = lines.PlaceAt(row);
    if (following || !place)
        return;
    const ClassRows& rows = listing.model().classRows();
    std::optional<uint32_t> head;
    for (const RowTargetEntry& defined : rows.definitions) {
        if (defined.target.kind == TargetKind::Method && defined.target.index == place->methodIndex) {
            head = defined.row;
            break;
        }
    }
    if (!head)
        return;
    // A heading leads to the method's head row, and so does an address for which the listing has
    // no row, through value_or below.
    const std::optional<uint32_t> shows = place->address ? rows.RowOfAddress(*head, *place->address) : head;
    following = true;
    const auto done = qScopeGuard([this] { following = false; });
    listing.SelectCentred(int(shows.value_or(*head)));
}

} // namespace corvane
