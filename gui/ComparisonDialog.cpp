/*
 * Runs the comparison window and its child, the side-by-side window, over one ComparisonSession.
 * Show takes the session and builds the change and size models; activating a class goes through
 * ShowClass to ShowPair, which renders both listings into one SideBySideModel shared by the two
 * panes. On the older side, OlderTargetAt turns a row into a Target, whose definition or uses lead
 * back to ShowPair through ShowOlderClass. pairModel is made only in ShowPair, from the session,
 * so the methods that test pairModel go on to use session without a test of its own.
 */
#include "gui/ComparisonDialog.h"

#include "gui/CodeNames.h"
#include "gui/ComparisonModels.h"
#include "gui/DarkScheme.h"
#include "gui/ListingDelegate.h"
#include "gui/SideBySideDelegate.h"

#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

#include <algorithm>

namespace corvane {

namespace {

// A pane scrolls to a row up and down only: its rows are as wide as the
// longest, and going to a row keeps what the user scrolled sideways to.
class SidePane : public QTableView {
public:
    using QTableView::QTableView;

    void scrollTo(const QModelIndex& index, ScrollHint hint) override
    {
        // The base class may also move the horizontal bar to bring the cell into view, so its
        // value is read before the call and put back after it.
        const int sideways = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(sideways);
    }
};

} // namespace

ComparisonDialog::ComparisonDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("comparisonDialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    // The views are built before anything is connected: the pointers used below have no value
    // until these calls set them, and AddSideBySideKeys needs the pairDialog that BuildSideBySide
    // makes.
    BuildChanges(layout);
    BuildSideBySide();
    AddSideBySideKeys();

    connect(kinds, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        // The box's data, not its translated label, is what the filter matches. Rows that return
        // to a filtered view come back collapsed, so the packages are opened again to show their
        // classes.
        shownChanges->ShowOnly(kinds->currentData().toString());
        changesView->expandToDepth(0);
    });
    connect(changesView, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // The class number sits on the first column's item, so activating the Change column reads
        // its sibling. Package and member rows carry no such data, and activating them does
        // nothing.
        const QVariant k = index.siblingAtColumn(0).data(ClassChangeRole);
        if (k.isValid())
            ShowClass(k.toInt());
    });
    for (QTableView* pane : {pairView, newerPairView}) {
        connect(pane, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
            if (!pairModel)
                return;
            // Column 0 is the older version, which leads within itself; column 1 leads out to the
            // open file's listing. A row without a newer line emits nothing.
            if (index.column() == 0) {
                GoToOlderDefinition(index.row());
                return;
            }
            if (const int line = pairModel->newerLine(index.row()); line >= 0 && pair.newer)
                emit NewerRowChosen({pair.newer->dex, pair.newer->classIndex, uint32_t(line)});
        });
    }
    connect(olderUsagesView, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { GoToOlderUsage(index.row()); });
}

// The filter of kinds above three tabs: the changes, the sizes, the uses in the older version.
void ComparisonDialog::BuildChanges(QLayout* layout)
{
    kinds = new QComboBox(this);
    kinds->setObjectName(QStringLiteral("changeKinds"));
    // The data strings have to equal the words changeWord gives in ComparisonModels.cpp, and stay
    // untranslated; a word that differs would match no class and empty the tree.
    kinds->addItem(tr("All changes"), QString());
    kinds->addItem(tr("Only changed"), QStringLiteral("changed"));
    kinds->addItem(tr("Only added"), QStringLiteral("added"));
    kinds->addItem(tr("Only removed"), QStringLiteral("removed"));
    layout->addWidget(kinds);
    auto* tabs = new QTabWidget(this);
    changesView = new QTreeView(tabs);
    changesView->setObjectName(QStringLiteral("changesView"));
    changesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    shownChanges = new ChangeFilter(this);
    // The filter stays the view's model throughout; Show and ShowNames only exchange its source,
    // so the chosen kind of change carries over.
    changesView->setModel(shownChanges);
    tabs->addTab(changesView, tr("Changes"));
    sizesView = new QTableView(tabs);
    sizesView->setObjectName(QStringLiteral("sizeChangesView"));
    sizesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sizesView->verticalHeader()->setVisible(false);
    sizesView->horizontalHeader()->setStretchLastSection(true);
    tabs->addTab(sizesView, tr("Sizes"));
    olderUsagesView = new QTableView(tabs);
    olderUsagesView->setObjectName(QStringLiteral("olderUsagesView"));
    olderUsagesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    olderUsagesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    olderUsagesView->verticalHeader()->setVisible(false);
    olderUsagesView->horizontalHeader()->setStretchLastSection(true);
    // This model is kept and refilled by FindOlderUsages, so the view needs it set only once.
    olderUsagesModel = std::make_unique<QStandardItemModel>();
    olderUsagesView->setModel(olderUsagesModel.get());
    tabs->addTab(olderUsagesView, tr("Uses in the older version"));
    layout->addWidget(tabs);
}

// The two listings in panes side by side, in the window's dark colours, over
// a line that says what the keys found.
void ComparisonDialog::BuildSideBySide()
{
    pairDialog = new QDialog(this);
    pairDialog->setObjectName(QStringLiteral("sideBySideDialog"));
    pairDialog->resize(1200, 700);
    pairDialog->setPalette(DarkPalette(pairDialog->palette()));
    auto* pairLayout = new QVBoxLayout(pairDialog);
    auto* panes = new QSplitter(Qt::Horizontal, pairDialog);
    pairView = AddSidePane(panes, "sideBySideView");
    newerPairView = AddSidePane(panes, "sideBySideNewerView");
    // One scrolls the other, both ways: a row stands beside its counterpart.
    for (auto bar : {&QAbstractScrollArea::verticalScrollBar, &QAbstractScrollArea::horizontalScrollBar}) {
        QScrollBar* older = (pairView->*bar)();
        QScrollBar* newer = (newerPairView->*bar)();
        // A scroll bar set to the value it already has emits no valueChanged, which is what ends
        // the exchange between the two connections.
        connect(older, &QScrollBar::valueChanged, newer, &QScrollBar::setValue);
        connect(newer, &QScrollBar::valueChanged, older, &QScrollBar::setValue);
    }
    pairLayout->addWidget(panes, 1);
    pairStatus = new QLabel(pairDialog);
    pairStatus->setObjectName(QStringLiteral("sideBySideStatus"));
    pairLayout->addWidget(pairStatus, 0);
}

QTableView* ComparisonDialog::AddSidePane(QWidget* parent, const char* objectName)
{
    auto* pane = new SidePane(parent);
    pane->setObjectName(QLatin1String(objectName));
    // The file's name stays in sight over a column as wide as the longest row.
    pane->setHorizontalHeader(new ListingHeader(Qt::Horizontal, pane));
    pane->setFont(QFont(QStringLiteral("Courier New"), 10));
    // A view does not take ownership of its delegate, so the pane is also made its parent.
    pane->setItemDelegate(new SideBySideDelegate(pane));
    pane->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pane->setSelectionBehavior(QAbstractItemView::SelectRows);
    pane->setSelectionMode(QAbstractItemView::SingleSelection);
    // A pane has one visible column, as wide as the longest row; scrolling by whole columns would
    // give no way to reach the middle of a long row.
    pane->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    pane->setWordWrap(false);
    pane->setShowGrid(false);
    pane->verticalHeader()->setVisible(false);
    pane->verticalHeader()->setMinimumSectionSize(16);
    pane->verticalHeader()->setDefaultSectionSize(16);
    pane->horizontalHeader()->setStretchLastSection(true);
    pane->horizontalHeader()->setHighlightSections(false);
    return pane;
}

// On the older side, F2 and Ctrl+Shift+U lead within the older version;
// on the newer side a row leads to the open listing, where they work as ever.
void ComparisonDialog::AddSideBySideKeys()
{
    // The flag picks the definition (F2) or the uses (Ctrl+Shift+U). It is captured through an
    // initializer because C++17 does not let a lambda capture a structured binding by name.
    for (const auto& [key, older] : {std::pair(QKeySequence(Qt::Key_F2), true),
                                     std::pair(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), false)}) {
        auto* follow = new QAction(pairDialog);
        follow->setShortcut(key);
        follow->setShortcutContext(Qt::WindowShortcut);
        connect(follow, &QAction::triggered, this, [this, definition = older] {
            // The row is read from the older pane even when the newer one has the focus, as both
            // keep the same current row. Without a current row it is -1, which OlderTargetAt turns
            // down.
            const int row = pairView->currentIndex().row();
            definition ? GoToOlderDefinition(row) : FindOlderUsages(row);
        });
        pairDialog->addAction(follow);
    }
    for (const auto& [key, step] : {std::pair(QKeySequence(Qt::Key_F8), 1), std::pair(QKeySequence(Qt::SHIFT | Qt::Key_F8), -1)}) {
        auto* walk = new QAction(pairDialog);
        walk->setShortcut(key);
        walk->setShortcutContext(Qt::WindowShortcut);
        connect(walk, &QAction::triggered, this, [this, step = step] { StepChange(step); });
        pairDialog->addAction(walk);
    }
}

void ComparisonDialog::FollowCurrentRow(QTableView* from, QTableView* to, int toColumn)
{
    // The connection is to the selection model, and setModel gives a view a new one, so this has
    // to be called again after each setModel.
    connect(from->selectionModel(), &QItemSelectionModel::currentRowChanged, to,
            [to, toColumn](const QModelIndex& current) {
                // The comparison of rows keeps the two directions from answering each other on and
                // on. A current index that has become invalid is not passed along.
                if (current.isValid() && to->currentIndex().row() != current.row())
                    to->setCurrentIndex(current.siblingAtColumn(toColumn));
            });
}

void ComparisonDialog::FitSidePanes()
{
    if (!pairModel)
        return;
    for (QTableView* pane : {pairView, newerPairView}) {
        // A longest row of 1000 pixels in a viewport of 600 gives a column of 1000, which scrolls;
        // in a viewport of 1200 the column stretches to 1200. The floor is capped at the header's
        // maximum so that an extreme row stays within what a section may measure.
        QHeaderView* header = pane->horizontalHeader();
        // The stretched column fills the viewport, and is never narrower than its minimum.
        header->setMinimumSectionSize(std::min(SideBySideDelegate::RowWidth(pane->font(), pairModel->longestRow()),
                                               header->maximumSectionSize()));
    }
}

// Defined here because the header only declares the model classes, and a unique_ptr needs the
// complete type to delete its object.
ComparisonDialog::~ComparisonDialog() = default;

void ComparisonDialog::Show(std::unique_ptr<ComparisonSession> compared)
{
    // The session has to be in place first: the title, both models and fileName below read from
    // it.
    session = std::move(compared);
    setWindowTitle(tr("Changes from %1 to %2")
                       .arg(fileName(Side::Older), fileName(Side::Newer)));
    // Assigning frees the earlier model while the filter still has it as its source. Qt's proxies
    // and views notice when their model is destroyed, and the setters below hand them the new
    // ones.
    changesModel = ChangesModel(*session);
    sizesModel = SizeChangesModel(session->comparison());
    shownChanges->setSourceModel(changesModel.get());
    sizesView->setModel(sizesModel.get());
    sizesView->resizeColumnsToContents();  // no narrower than their titles
    changesView->expandToDepth(0);
    // Two thirds go to the names: 600 pixels at the dialog's initial width of 900.
    changesView->header()->resizeSection(0, width() * 2 / 3);
    // The side-by-side window may still show a class of the session just replaced, so it stays
    // hidden until a class is opened again.
    pairDialog->hide();
    show();
    raise();
    activateWindow();
}

void ComparisonDialog::ShowNames(const Project& project, NamesShown shown)
{
    if (!session)
        return;
    // Names go to the session first, since ChangesModel reads them from it while it builds the
    // rows. The size model is left alone: it is made from the comparison, not from the session's
    // names.
    session->ApplyNames(project, shown);
    changesModel = ChangesModel(*session);
    shownChanges->setSourceModel(changesModel.get());
    changesView->expandToDepth(0);
    // A visible pair is rendered again, as its text was made with the earlier names. A hidden one
    // needs nothing now, because ShowPair renders whenever it opens the window.
    if (pairDialog->isVisible())
        ShowPair(pair, pairDialog->windowTitle());
}

void ComparisonDialog::Withdraw()
{
    // Only the windows go away; the session and its models stay until Show replaces them.
    pairDialog->hide();
    hide();
}

void ComparisonDialog::ShowClass(int k)
{
    if (!session || k < 0 || size_t(k) >= session->comparison().classes.size())
        return;
    // A change has a class on at least one side. The title below relies on that: it reads the
    // older side only when there is no newer one.
    const ClassChange& change = session->comparison().classes[size_t(k)];
    ShowPair({change.older, change.newer},
             change.newer ? ClassTitle(Side::Newer, *change.newer) : ClassTitle(Side::Older, *change.older));
    // The new model leaves no row current, so this step starts before row 0 and lands on the first
    // change, even one in row 0.
    StepChange(1);
}

void ComparisonDialog::ShowPair(const Pair& shown, const QString& title, int olderLine)
{
    // ShowNames passes pair itself as shown; the assignment then leaves it as it is.
    pair = shown;
    pairModel = std::make_unique<SideBySideModel>(session->RenderClass(Side::Older, pair.older),
                                                  session->RenderClass(Side::Newer, pair.newer), fileName(Side::Older),
                                                  fileName(Side::Newer));
    pairView->setModel(pairModel.get());
    newerPairView->setModel(pairModel.get());
    // Each pane shows its side's column of the model, and the row current in one is current in the other.
    pairView->setColumnHidden(1, true);
    newerPairView->setColumnHidden(0, true);
    // Linked both ways, each call naming the column that the receiving pane leaves visible.
    FollowCurrentRow(pairView, newerPairView, 1);
    FollowCurrentRow(newerPairView, pairView, 0);
    FitSidePanes();
    pairDialog->setWindowTitle(title);
    pairStatus->clear();
    pairDialog->show();
    pairDialog->raise();
    if (const int row = olderLine >= 0 ? pairModel->RowOfOlderLine(olderLine) : -1; row >= 0) {
        // Making the row current in the older pane makes it current in the newer one too, through
        // FollowCurrentRow. The scroll that follows centres the row instead of merely bringing it
        // into view.
        pairView->setCurrentIndex(pairModel->index(row, 0));
        pairView->scrollTo(pairModel->index(row, 0), QAbstractItemView::PositionAtCenter);
    }
}

void ComparisonDialog::SayOnPair(const QString& text)
{
    pairStatus->setText(text);
}

QString ComparisonDialog::status() const
{
    return pairStatus->text();
}

std::optional<Target> ComparisonDialog::OlderTargetAt(int pairRow, OlderTarget wanted)
{
    // Past this test pair.older and session can be used, here and in callers that got a target
    // back.
    if (!pairModel || pairRow < 0 || pairRow >= pairModel->rowCount() || !pair.older)
        return std::nullopt;
    const int line = pairModel->olderLine(pairRow);
    if (line < 0)
        return std::nullopt;
    const AppReferences& references = session->OlderReferences();
    const Location at{pair.older->dex, pair.older->classIndex, uint32_t(line)};
    const bool orDefined = wanted == OlderTarget::UsedOrDefined;
    // Uses come before definitions. On a row that uses a string and then a method, F2 skips the
    // string, which has no definition to go to, and takes the method; the search for uses takes
    // the string. Only that search falls back to what the row itself defines.
    for (const Target& target : references.UsesAt(at)) {
        if (target.kind != TargetKind::String || orDefined)
            return target;
    }
    return orDefined ? references.DefinedAt(at) : std::nullopt;
}

void ComparisonDialog::ShowOlderClass(ClassRef older, int olderLine)
{
    // The index into classes is not checked, so older has to come from this session's older
    // version, as the locations from OlderReferences do. The newer counterpart is found by
    // descriptor, because class indexes need not agree between two versions.
    const DexModel& model = session->side(Side::Older).dex(older.dex).model();
    const std::string* descriptor = TypeDescriptor(model, model.classes[older.classIndex].class_idx);
    ShowPair({older, session->FindClass(Side::Newer, descriptor ? *descriptor : std::string())},
             ClassTitle(Side::Older, older), olderLine);
}

// What the side-by-side view is titled: the class's name as the window shows it.
QString ComparisonDialog::ClassTitle(Side side, ClassRef place) const
{
    return ClassName(session->side(side).dex(place.dex).names, place.classIndex);
}

QString ComparisonDialog::fileName(Side side) const
{
    return QFileInfo(QString::fromStdString(session->path(side))).fileName();
}

void ComparisonDialog::GoToOlderDefinition(int pairRow)
{
    const std::optional<Target> target = OlderTargetAt(pairRow, OlderTarget::Used);
    if (!target)
        return;
    const AppReferences& references = session->OlderReferences();
    const std::optional<Location> definition = references.Definition(pair.older->dex, *target);
    if (!definition) {
        // The target is named by its descriptor, which needs no definition in the app to be
        // readable.
        SayOnPair(tr("%1 is not defined in the older version")
                      .arg(TargetDescriptorText(references.model(pair.older->dex), *target)));
        return;
    }
    ShowOlderClass(definition->classRef(), int(definition->row));
}

void ComparisonDialog::FindOlderUsages(int pairRow)
{
    const std::optional<Target> target = OlderTargetAt(pairRow, OlderTarget::UsedOrDefined);
    if (!target)
        return;
    const AppReferences& references = session->OlderReferences();
    // The uses are kept in the order of the table's rows, since GoToOlderUsage takes a row number
    // as an index into them.
    olderUses = references.Usages(pair.older->dex, *target);
    // Clearing a QStandardItemModel drops its header labels as well, so they are set again for
    // each search.
    olderUsagesModel->clear();
    olderUsagesModel->setHorizontalHeaderLabels({tr("Class"), tr("Line")});
    for (const Use& use : olderUses) {
        auto* name = new QStandardItem(ClassName(session->side(Side::Older).dex(use.at.dex).names, use.at.classIndex));
        auto* line = new QStandardItem(QString::number(use.at.row + 1));
        olderUsagesModel->appendRow({name, line});
    }
    SayOnPair(tr("%n use(s) of %1 in the older version, listed in the comparison", nullptr, int(olderUses.size()))
                  .arg(TargetDescriptorText(references.model(pair.older->dex), *target)));
    // The list is in this dialog, which may have been closed while the side-by-side window stayed
    // open.
    show();
}

void ComparisonDialog::GoToOlderUsage(int row)
{
    if (row < 0 || size_t(row) >= olderUses.size())
        return;
    // Copying is not needed: ShowOlderClass leaves olderUses as it is, so the reference holds
    // during the call.
    const Location& use = olderUses[size_t(row)].at;
    ShowOlderClass(use.classRef(), int(use.row));
}

void ComparisonDialog::StepChange(int step)
{
    if (!pairModel)
        return;
    // With no current row, a forward step starts at -1 and a backward step at rowCount(), so the
    // first row tested is row 0 or the last one.
    const int from = pairView->currentIndex().isValid() ? pairView->currentIndex().row() : (step > 0 ? -1 : pairModel->rowCount());
    const int next = pairModel->NextChange(from, step);
    // When no change is left in that direction, the current row and the scroll position stay.
    if (next < 0)
        return;
    pairView->setCurrentIndex(pairModel->index(next, 0));
    pairView->scrollTo(pairModel->index(next, 0), QAbstractItemView::PositionAtCenter);
}

} // namespace corvane
