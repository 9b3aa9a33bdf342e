/*
 * Builds a table dialog from a StructureTable definition and turns its rows into requests that
 * others carry out through signals. The main table is seen through a filtering, sometimes sorting,
 * proxy, so a row number from the view has to pass through TargetOfRow before it names an id. The
 * two searches of the strings dialog first wait until the listings are written, then put their
 * result in a second table without a proxy, whose rows match usagePlaces one to one. Fill must
 * come before a text search, because it sets the DEX file that is searched.
 */
#include "gui/StructureDialog.h"

#include "gui/FontZoom.h"
#include "gui/ListingProgress.h"
#include "listing/ListingSearch.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>

namespace corvane {

namespace {

const char kTableSheet[] = "color: rgb(207, 191, 173);\nbackground-color: rgb(31, 31, 39);\n"
                           "selection-background-color: rgb(207,191,173);\nselection-color: rgb(0, 0, 0);";

QFont verdana(int points, bool bold = false)
{
    QFont font(QStringLiteral("Verdana"), points);
    font.setBold(bold);
    return font;
}

} // namespace

// The definition is kept by reference and must outlive the dialog. The order of the steps matters:
// MakeTable compares its argument with model and connects filterField, so both must exist first;
// finish needs the view; and AddUsageActions looks at usageModel to decide whether to offer the
// text search.
StructureDialog::StructureDialog(const StructureTable& definition, QWidget* parent)
    : QDialog(parent)
    , definition(definition)
{
    setObjectName(QLatin1String(definition.dialogName));
    setWindowTitle(QString::fromUtf8(definition.title));
    resize(definition.size);
    if (definition.dialogStyleSheet)
        setStyleSheet(QString::fromUtf8(definition.dialogStyleSheet));
    QBoxLayout* layout = definition.horizontalLayout ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                                     : static_cast<QBoxLayout*>(new QVBoxLayout(this));
    layout->setObjectName(definition.horizontalLayout ? QStringLiteral("horizontalLayout")
                                                      : QStringLiteral("verticalLayout"));
    model = new StructureTableModel(definition.columns, verdana(10, true), this);
    // A filter field stands above the table.
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    filterField = new QLineEdit(this);
    filterField->setObjectName(QStringLiteral("filterEdit"));
    filterField->setPlaceholderText(tr("Filter rows"));
    filterField->setClearButtonEnabled(true);
    column->addWidget(filterField);
    if (definition.searchesUsages) {
        AddUsagePane(column);
    } else {
        view = MakeTable(this, definition.tableName, model);
        column->addWidget(view);
    }
    layout->addLayout(column);
    definition.finish(*this, *view);
    AddUsageActions();
    if (definition.sortable) {
        // The indicator is set first because setSortingEnabled sorts at once by whatever column
        // and order the header shows. The table thus starts on column 0, descending.
        view->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
        view->setSortingEnabled(true);
    }
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// The base sizes 9 and 8 are those the two tables were made with, so zero steps gives the original
// text size. The usage table exists only where the definition asks for it.
void StructureDialog::SetZoom(int steps)
{
    ApplyZoom(view, QStringLiteral("Verdana"), 9, steps, 16);
    if (usageView)
        ApplyZoom(usageView, QStringLiteral("Verdana"), 8, steps, 16);
}

// The settings that every structure table shares. A sortable table shows its
// rows through a sorting model, so that the rows it was filled with stay as
// they were filled.
QTableView* StructureDialog::MakeTable(QWidget* parent, const char* objectName, StructureTableModel* rows)
{
    auto* table = new QTableView(parent);
    table->setObjectName(QLatin1String(objectName));
    table->setFont(verdana(9));
    // Only the main table gets a proxy. The usage table shows its model directly, so that its row
    // numbers can index usagePlaces without mapping.
    if (rows == model) {
        // The rows as filtered, and sorted where the table sorts.
        shownRows = definition.sortable ? new StructureSortModel(this) : new QSortFilterProxyModel(this);
        shownRows->setSourceModel(rows);
        // Column -1 makes the filter look in all columns, so a row stays if one of its cells holds
        // the text.
        shownRows->setFilterKeyColumn(-1);
        shownRows->setFilterCaseSensitivity(Qt::CaseInsensitive);
        // The typed text is matched literally: a dot or bracket in the field is not a pattern.
        connect(filterField, &QLineEdit::textChanged, shownRows, &QSortFilterProxyModel::setFilterFixedString);
        table->setModel(shownRows);
    } else {
        table->setModel(rows);
    }
    table->horizontalHeader()->setStretchLastSection(true);  // the text column grows with the dialog
    table->setStyleSheet(QLatin1String(kTableSheet));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setShowGrid(false);
    table->setWordWrap(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setMinimumSectionSize(10);
    table->verticalHeader()->setDefaultSectionSize(16);
    table->verticalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

// The strings dialog: the string table above, the lines that use the
// double-clicked string below, in a vertical splitter.
void StructureDialog::AddUsagePane(QLayout* layout)
{
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    QSizePolicy splitterPolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    splitterPolicy.setVerticalStretch(10);
    splitter->setSizePolicy(splitterPolicy);
    view = MakeTable(splitter, definition.tableName, model);

    QFont boldTitles(QStringLiteral("Verdana"));
    boldTitles.setBold(true);
    usageModel = new StructureTableModel({tr("File"), tr("Line")}, boldTitles, this);
    usageView = MakeTable(splitter, "sdi_SearchList", usageModel);
    QSizePolicy lower(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lower.setVerticalStretch(2);
    usageView->setSizePolicy(lower);
    // The font, style sheet, word wrap and minimum row height set from here on replace what
    // MakeTable gave the table, so they have to follow that call.
    usageView->setFont(verdana(8));
    usageView->setStyleSheet(QStringLiteral("color: rgb(207, 191, 173);\nalternate-background-color: rgb(31, 35, "
                                            "39);\nbackground-color: rgb(31, 31, 39);"));
    usageView->viewport()->setCursor(Qt::ArrowCursor);
    usageView->setWordWrap(false);
    usageView->setCornerButtonEnabled(false);
    // This only draws the indicator. Sorting stays off for this table, which keeps its rows in
    // step with usagePlaces.
    usageView->horizontalHeader()->setSortIndicatorShown(true);
    usageView->verticalHeader()->setMinimumSectionSize(16);
    splitter->addWidget(view);
    splitter->addWidget(usageView);
    layout->addWidget(splitter);
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        SearchUsages(index.row());
    });
    // Enter or a double-click on a line goes to its row, as in the usages pane.
    connect(usageView, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { GoToListingLine(index.row()); });
}

// Find usages on the table's context menu and by its shortcut; the strings
// table also searches the listings for a string's text.
void StructureDialog::AddUsageActions()
{
    // A table whose rows stand for no id gets no actions and no context menu of its own;
    // TargetOfRow gives nothing for it either.
    if (!definition.rowsAre)
        return;
    QAction* goToDefinition = nullptr;
    if (*definition.rowsAre != TargetKind::String) {
        goToDefinition = new QAction(tr("Go to definition"), this);
        goToDefinition->setObjectName(QStringLiteral("actionGo_to_definition"));
        goToDefinition->setShortcut(QKeySequence(tr("F2")));
        // The shortcut works only while the table or a child of it has the focus. The action must
        // also be added to the view, or the key would have no widget to act in.
        goToDefinition->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(goToDefinition, &QAction::triggered, this, [this] { GoToDefinition(view->currentIndex().row()); });
        view->addAction(goToDefinition);
    }
    auto* findUsages = new QAction(tr("Find usages"), this);
    findUsages->setObjectName(QStringLiteral("actionFind_usages"));
    findUsages->setShortcut(QKeySequence(tr("Ctrl+Shift+U")));
    findUsages->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(findUsages, &QAction::triggered, this, [this] { FindUsages(view->currentIndex().row()); });
    view->addAction(findUsages);
    QAction* rename = nullptr;
    if (*definition.rowsAre == TargetKind::Type || *definition.rowsAre == TargetKind::Field
        || *definition.rowsAre == TargetKind::Method) {
        rename = new QAction(tr("Rename..."), this);
        rename->setObjectName(QStringLiteral("actionRename"));
        // A bare letter can serve as a shortcut because of the context set below: the filter field
        // is not a child of the table, so typing an n there does not start a rename.
        rename->setShortcut(QKeySequence(Qt::Key_N));
        rename->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(rename, &QAction::triggered, this, [this] {
            if (const std::optional<Target> target = TargetOfRow(view->currentIndex().row()))
                emit RenameWanted(*target);
        });
        view->addAction(rename);
    }
    QAction* searchText = nullptr;
    // The hits need the lower table to appear in, so this is offered only where that table was
    // made. It has no shortcut and is reached from the context menu.
    if (usageModel) {
        searchText = new QAction(tr("Search text in listings"), this);
        searchText->setObjectName(QStringLiteral("actionSearch_text_in_listings"));
        connect(searchText, &QAction::triggered, this, [this] { SearchText(view->currentIndex().row()); });
    }
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The captured pointers are null for actions this table lacks. The actions belong to the
    // dialog, not to the temporary menu, so they outlive each menu that shows them.
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, goToDefinition, findUsages, rename, searchText](const QPoint& at) {
        if (!view->indexAt(at).isValid())
            return;
        // The actions read the current row when triggered, so the row under the mouse has to
        // become current before the menu opens.
        view->setCurrentIndex(view->indexAt(at));
        QMenu menu(view);
        if (goToDefinition)
            menu.addAction(goToDefinition);
        menu.addAction(findUsages);
        if (rename)
            menu.addAction(rename);
        if (searchText)
            menu.addAction(searchText);
        menu.exec(view->viewport()->mapToGlobal(at));
    });
}

// Turns a row as the view shows it into the id it stands for, which is its position in the filled
// model. If a filter leaves only filled row 7, view row 0 maps to 7 and the target's index is 7.
// The rows must therefore be filled in id order. With no current row the callers pass -1, and the
// result is empty.
std::optional<Target> StructureDialog::TargetOfRow(int row) const
{
    if (!definition.rowsAre || row < 0 || row >= view->model()->rowCount())
        return std::nullopt;
    QModelIndex index = view->model()->index(row, 0);
    if (const auto* sorted = qobject_cast<const QSortFilterProxyModel*>(view->model()))
        index = sorted->mapToSource(index);
    return Target{*definition.rowsAre, uint32_t(index.row())};
}

void StructureDialog::FindUsages(int row)
{
    if (const std::optional<Target> target = TargetOfRow(row))
        emit UsagesWanted(*target);
}

void StructureDialog::GoToDefinition(int row)
{
    // Strings are refused here too, because this method is public and can be called without the
    // action.
    if (const std::optional<Target> target = TargetOfRow(row); target && target->kind != TargetKind::String)
        emit DefinitionWanted(*target);
}

void StructureDialog::Fill(const SessionDex& dex, size_t dexIndex, const QString& dexName)
{
    const QString title = QString::fromUtf8(definition.title);
    shownTitle = dexName.isEmpty() ? title : tr("%1 (%2)").arg(title, dexName);
    setWindowTitle(shownTitle);
    model->SetRows(definition.rows(dex));
    // Only the address is kept, and SearchText and PlaceOf read through it later, so the DEX file
    // must stay alive until the next Fill.
    shownDex = &dex;
    shownDexIndex = dexIndex;
    // The map and the listed lines belong to the previous DEX file. Left in place, they would lead
    // to classes of the wrong one.
    classOfListingFile.clear();
    if (usageModel)
        ShowListingLines({});
    if (definition.fitColumnsToText)
        view->resizeColumnsToContents();
}

void StructureDialog::SearchUsages(int row)
{
    const std::optional<Target> target = TargetOfRow(row);
    if (!usageModel || !target || !usageRows)
        return;
    // When the listings are not ready, the whole method runs again later and repeats its checks
    // from the start.
    if (WaitForListings([this, row] { SearchUsages(row); }))
        return;
    ShowListingLines(usageRows(*target));
}

// The string's text as shown, without blanks at either end, searched in every
// listing: case counts, and the text is searched escaped as listings write it.
void StructureDialog::SearchText(int row)
{
    if (!usageModel || !shownDex)
        return;
    if (WaitForListings([this, row] { SearchText(row); }))
        return;
    // Old lines are removed first, so that they do not stand under the progress dialog as if they
    // were the new result.
    ShowListingLines({});
    const QString needle = view->model()->index(row, 2).data().toString().trimmed();

    // A search over many large listings takes a moment: show progress after half a second.
    QProgressDialog progress(tr("Searching the listings..."), QString(), 0, 0, this);
    // For a modal progress dialog, setValue also processes events, which keeps the window painted
    // during the search. The bar has no known length until the first callback brings the total.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const std::vector<ListingLineHit> hits = SearchListingFolder(QString::fromStdString(shownDex->folder), needle, [&](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
    });
    // Cells lie row after row, two to a hit, while places has one entry per hit. Hit 3 fills cells
    // 6 and 7 and places[3]. A hit without a class still gets an empty entry, or the later rows
    // would lead to the wrong places.
    ListingLines lines;
    lines.cells.cells.reserve(2 * hits.size());
    lines.places.reserve(hits.size());
    for (const ListingLineHit& hit : hits) {
        lines.cells.cells.push_back(hit.fileName);
        lines.cells.cells.push_back(QString::number(hit.line));
        lines.places.push_back(PlaceOf(hit.fileName, hit.line));
    }
    ShowListingLines(std::move(lines));
}

bool StructureDialog::WaitForListings(std::function<void()> again)
{
    // A true result from WhenWritten means the search can go on at once. Without a ListingProgress
    // there is nothing to wait for.
    if (!listings || listings->WhenWritten(this, std::move(again)))
        return false;
    // Emptying the table also restores the plain title, so it has to come before the waiting text
    // is set. The next call of ShowListingLines removes that text again.
    ShowListingLines({});
    setWindowTitle(tr("%1 - %2").arg(shownTitle, listings->WaitingText()));
    return true;
}

// Replaces cells and places together, since GoToListingLine relies on their matching row by row.
// It uses usageModel unchecked, so callers make sure that the usage table exists.
void StructureDialog::ShowListingLines(ListingLines lines)
{
    // The title is empty until the first Fill; the one from the constructor then stays.
    if (!shownTitle.isEmpty())
        setWindowTitle(shownTitle);
    usagePlaces = std::move(lines.places);
    usageModel->SetRows(std::move(lines.cells));
    usageView->scrollToTop();
}

std::optional<Location> StructureDialog::PlaceOf(const QString& fileName, int line)
{
    if (!shownDex || line < 0)
        return std::nullopt;
    // Hits carry bare file names, so the folders are dropped from the paths. The position in paths
    // is the class index: a path "a/Foo" at position 3 is stored as "Foo" with the value 3.
    if (classOfListingFile.isEmpty()) {
        const std::vector<std::string>& paths = shownDex->listings.paths;
        for (uint32_t c = 0; c < paths.size(); ++c)
            classOfListingFile.insert(QFileInfo(QString::fromStdString(paths[c])).fileName(), c);
    }
    const auto found = classOfListingFile.constFind(fileName);
    if (found == classOfListingFile.constEnd())
        return std::nullopt;
    return Location{shownDexIndex, *found, uint32_t(line)};
}

void StructureDialog::GoToListingLine(int row)
{
    // A row without a place is ignored: its file belongs to no class.
    if (row >= 0 && size_t(row) < usagePlaces.size() && usagePlaces[size_t(row)])
        emit ListingRowWanted(*usagePlaces[size_t(row)]);
}

} // namespace corvane
