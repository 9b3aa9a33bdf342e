/*
 * Resolves a listing row to the ids it names, then jumps to a definition or fills the usages pane.
 * The row-based calls go through TargetsAt, pick one target with ChooseTarget where there are
 * several, and hand it to GoToDefinitionOf or FindUsages, which other callers can use directly
 * with an id. Jumps and searches first pass WaitForListings, which may put the whole call off and
 * run it again later. An id has meaning only within its DEX file, so the two travel together. The
 * uses found live in usageResults, which the view, the kind filter and GoToUsage share.
 */
#include "gui/ReferenceNavigator.h"

#include "gui/CodeNames.h"
#include "gui/ListingProgress.h"
#include "gui/ResultPanes.h"

#include <QtCore/QDir>
#include <QtGui/QCursor>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace corvane {

ReferenceNavigator::ReferenceNavigator(ClassBrowser& browser, ListingPane& listing, QDockWidget* usagesDock,
                                       QComboBox* usageKinds, QTableView* usagesView, QWidget* menuParent,
                                       QObject* parent)
    : QObject(parent)
    , browser(browser)
    , listing(listing)
    , usagesDock(usagesDock)
    , usageKinds(usageKinds)
    , usagesView(usagesView)
    , menuParent(menuParent)
{
    usagesView->setModel(&usageResults);
    // The first entry, for all uses, carries no data, so its invalid value lifts the filter. The
    // activated signal comes from the user's choice alone, so refilling the box does not filter
    // anything.
    connect(usageKinds, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QVariant kind = this->usageKinds->itemData(index);
        usageResults.ShowOnly(kind.isValid() ? std::optional<UseKind>(UseKind(kind.toInt())) : std::nullopt);
    });
    connect(usagesView, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { GoToUsage(index.row()); });
}

void ReferenceNavigator::SetApp(const AppSession& opened)
{
    // Kept as a pointer: the session must outlive its use here, until the next SetApp.
    app = &opened;
    usageResults.Clear();
    usageKinds->clear();
    usagesDock->hide();
}

void ReferenceNavigator::FillUsageKinds()
{
    usageKinds->clear();
    usageKinds->addItem(tr("All uses (%1)").arg(usageResults.rowCount()));
    for (const auto& [kind, count] : usageResults.kindCounts())
        usageKinds->addItem(QStringLiteral("%1 (%2)").arg(UseKindText(kind)).arg(count), int(kind));
}

QString ReferenceNavigator::DescriptorText(size_t dex, Target target) const
{
    return TargetDescriptorText(app->dex(dex).model(), target);
}

// The app's index knows the rows of the listing files. A class shown
// otherwise (its bodies structured) says what its rows refer to in its own
// recorded rows, where every row keeps the references of the instructions
// it shows, a catch its caught type; what a row loads is known by the row of
// the file that shows the same instruction.
ReferenceNavigator::RowTargets ReferenceNavigator::TargetsAt(size_t dex, uint32_t classIndex, int row) const
{
    RowTargets found;
    if (!app || row < 0)
        return found;
    const ListingModel& shown = listing.model();
    // The row on screen and the row in the listing file can differ; the app's index is asked with
    // the file's row, the recorded rows below with the one on screen.
    const Location at{dex, classIndex, shown.FileRow(row)};
    if (shown.showsFile()) {
        found.used = app->references().UsesAt(at);
        found.defined = app->references().DefinedAt(at);
        found.loaded = app->references().NamedValuesAt(at);
        return found;
    }
    const ClassRows& rows = shown.classRows();
    // Collects the run of entries on this row by binary search, so the entries must be sorted by
    // row. With entries at rows 3, 7, 7 and 9, row 7 gives two targets and row 8 none.
    const auto onRow = [row = uint32_t(row)](const std::vector<RowTargetEntry>& entries, std::vector<Target>& into) {
        const auto first = std::lower_bound(entries.begin(), entries.end(), row,
                                            [](const RowTargetEntry& entry, uint32_t r) { return entry.row < r; });
        for (auto it = first; it != entries.end() && it->row == row; ++it)
            into.push_back(it->target);
    };
    onRow(rows.uses, found.used);
    onRow(rows.catches, found.used);
    std::vector<Target> defined;
    onRow(rows.definitions, defined);
    // One definition is kept, the first, as RowTargets has room for one.
    if (!defined.empty())
        found.defined = defined.front();
    // Rows of other roles report no loaded ids, though FileRow gives a file row for them too.
    if (rows.role(uint32_t(row)) == RowRole::Statement)
        found.loaded = app->references().NamedValuesAt(at);
    return found;
}

QString ReferenceNavigator::RowReferencesText(int row) const
{
    const std::optional<ClassRef> shown = browser.shownClass();
    if (!app || !shown || row < 0)
        return {};
    // Answers from what is known now: unlike the jumps, it neither waits for the listings nor logs
    // a message.
    RowTargets found = TargetsAt(shown->dex, shown->classIndex, row);
    std::vector<Target>& targets = found.used;
    if (targets.empty() && found.defined)
        targets.push_back(*found.defined);
    QStringList texts;
    for (const Target& target : targets)
        texts << DescriptorText(shown->dex, target);
    return texts.join(QLatin1Char('\n'));
}

// Returns nothing for an empty list or a dismissed menu, so callers treat both as no choice. The
// menu blocks until it is closed.
std::optional<Target> ReferenceNavigator::ChooseTarget(size_t dex, const std::vector<Target>& targets)
{
    if (targets.size() <= 1)
        return targets.empty() ? std::nullopt : std::optional<Target>(targets.front());
    QMenu menu(menuParent);
    // The action carries the index in targets, as its text could not be turned back into an id.
    for (size_t k = 0; k < targets.size(); ++k)
        menu.addAction(DescriptorText(dex, targets[k]))->setData(int(k));
    const QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? std::optional<Target>(targets[size_t(chosen->data().toInt())]) : std::nullopt;
}

// Strings are not defined anywhere; a goto row without a reference still follows its goto.
void ReferenceNavigator::GoToDefinition(int row)
{
    const std::optional<ClassRef> shown = browser.shownClass();
    if (!app || !shown || row < 0)
        return;
    // The retry starts over from the row, which has meaning only in the class shown when it was
    // asked for. If another class is on screen by then, the request is dropped.
    if (WaitForListings(tr("the definition"), [this, shown, row] {
            if (browser.shownClass() == shown)
                GoToDefinition(row);
        }))
        return;
    RowTargets found = TargetsAt(shown->dex, shown->classIndex, row);
    std::vector<Target>& targets = found.used;
    // Done before the emptiness test, so that a row naming nothing but strings goes on to its
    // loaded id or its goto.
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [](const Target& t) { return t.kind == TargetKind::String; }),
                  targets.end());
    // A loaded resource id comes before the goto, and the first one is taken without asking.
    if (targets.empty()) {
        if (!found.loaded.empty())
            emit ResourceEntryWanted(found.loaded.front());
        else
            listing.FollowGoto(row);
        return;
    }
    if (const std::optional<Target> target = ChooseTarget(shown->dex, targets))
        GoToDefinitionOf(shown->dex, *target);
}

void ReferenceNavigator::GoToDefinitionOf(size_t dex, Target target)
{
    // Tested on each entry, also when a call put off by WaitForListings runs again.
    if (!app || dex >= app->dexCount())
        return;
    // The target is captured by value, as the caller's frame is gone when the retry runs.
    if (WaitForListings(tr("the definition"), [this, dex, target] { GoToDefinitionOf(dex, target); }))
        return;
    if (const std::optional<Location> definition = app->references().Definition(dex, target))
        browser.GoTo(*definition);
    else
        emit Said(tr("[INFO] %1 is not defined in this app").arg(DescriptorText(dex, target)));
}

void ReferenceNavigator::FindUsages(size_t dex, Target target)
{
    if (!app || dex >= app->dexCount())
        return;
    if (WaitForListings(tr("the usages"), [this, dex, target] { FindUsages(dex, target); }))
        return;
    std::vector<Use> uses = app->references().Usages(dex, target);
    // Counted before the move, which gives the uses away.
    const size_t count = uses.size();
    usageResults.SetUses(std::move(uses), *app);
    ShowUsages(tr("%n use(s) of %1", nullptr, int(count)).arg(DescriptorText(dex, target)));
}

// Joins two sources under one count: code rows that load the id and XML lines that name it. Three
// rows and two lines are announced as 5 uses.
void ReferenceNavigator::FindResourceUsages(uint32_t id)
{
    if (!app)
        return;
    if (WaitForListings(tr("the usages"), [this, id] { FindResourceUsages(id); }))
        return;
    const std::vector<XmlUse> xml = app->xmlReferences().UsesOf(id);
    std::vector<Use> code = app->references().NamedValueUsages(id);
    const size_t count = code.size() + xml.size();
    usageResults.SetResourceUses(std::move(code), xml, *app);
    ShowUsages(tr("%n use(s) of %1", nullptr, int(count)).arg(ResourceText(id)));
}

QString ReferenceNavigator::ResourceText(uint32_t id) const
{
    // Padded to eight hex digits: the id 0x7f080000 reads "0x7f080000", and 1 reads "0x00000001".
    const QString number = QStringLiteral("0x%1").arg(id, 8, 16, QLatin1Char('0'));
    // Reads app without a test, so callers must make sure that one is set.
    const std::optional<std::string> name = app->resources().NameOf(id);
    return name ? QStringLiteral("@%1 (%2)").arg(QString::fromStdString(*name), number) : number;
}

std::optional<uint32_t> ReferenceNavigator::ChooseResource(const std::vector<uint32_t>& ids)
{
    // Filtered before counting, so a line naming one id of the app and one that its table lacks is
    // answered without a menu. With no app, nothing is held and the result is empty.
    std::vector<uint32_t> held;
    for (const uint32_t id : ids) {
        if (app && app->resources().Find(id))
            held.push_back(id);
    }
    if (held.size() <= 1)
        return held.empty() ? std::nullopt : std::optional<uint32_t>(held.front());
    QMenu menu(menuParent);
    for (size_t k = 0; k < held.size(); ++k)
        menu.addAction(ResourceText(held[k]))->setData(int(k));
    const QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? std::optional<uint32_t>(held[size_t(chosen->data().toInt())]) : std::nullopt;
}

// Expects usageResults to be filled already: the kinds and their counts are read from it, and the
// columns are fitted to its text.
void ReferenceNavigator::ShowUsages(const QString& title)
{
    FillUsageKinds();
    usagesDock->setWindowTitle(title);
    OpenResultPane(usagesDock);
    FitColumnsToText(usagesView, {UsageResultsModel::ClassColumn, UsageResultsModel::MethodColumn,
                                  UsageResultsModel::KindColumn, UsageResultsModel::LineColumn});
    usagesView->scrollToTop();
}

// What the row defines (its class, field or method), or else what it refers
// to, or the resource id it loads.
void ReferenceNavigator::FindUsagesOfRow(int row)
{
    const std::optional<ClassRef> shown = browser.shownClass();
    if (!app || !shown || row < 0)
        return;
    if (WaitForListings(tr("the usages"), [this, shown, row] {
            if (browser.shownClass() == shown)
                FindUsagesOfRow(row);
        }))
        return;
    const RowTargets found = TargetsAt(shown->dex, shown->classIndex, row);
    // A definition wins over references: on a row that defines a field and also names its type,
    // the uses of the field are sought.
    std::optional<Target> target = found.defined;
    if (!target && found.used.empty()) {
        // A row that loads a resource id names nothing else.
        if (!found.loaded.empty())
            FindResourceUsages(found.loaded.front());
        return;
    }
    if (!target)
        target = ChooseTarget(shown->dex, found.used);
    if (target)
        FindUsages(shown->dex, *target);
}

void ReferenceNavigator::GoToUsage(int row)
{
    // Also turns away the row -1 of an invalid index.
    if (row < 0 || row >= usageResults.rowCount())
        return;
    if (usageResults.isXmlLine(row))
        emit XmlLineChosen(usageResults.xmlLine(row));
    else
        browser.GoTo(usageResults.location(row));
}

// Yields an empty result while the listings are unfinished, rather than asking to be called again.
// The target is read as an id of the DEX file the browser shows.
ListingLines ReferenceNavigator::UsageRows(Target target) const
{
    ListingLines lines;
    if (!app || (listings && !listings->allWritten()))
        return lines;
    const QDir folder(QString::fromStdString(app->listingFolder().path()));
    for (const Use& use : app->references().Usages(browser.shownDex(), target)) {
        const std::vector<std::string>& paths = app->dex(use.at.dex).listings.paths;
        const uint32_t classIndex = use.at.classIndex;
        // A use whose class has no listing path still adds two cells, the first empty. Use k thus
        // keeps cells 2k and 2k + 1 beside places[k]; skipping one would shift all that follow.
        const QString path = classIndex < paths.size() ? QString::fromStdString(paths[classIndex]) : QString();
        lines.cells.cells.push_back(path.isEmpty() ? QString() : folder.relativeFilePath(path));
        lines.cells.cells.push_back(QString::number(use.at.row));
        lines.places.push_back(use.at);
    }
    return lines;
}

// On true the caller must return at once. The work is queued only while the listings are being
// written; in any other unfinished state a warning is logged and again is dropped. With no
// progress object set, nothing is waited for.
bool ReferenceNavigator::WaitForListings(const QString& what, std::function<void()> again)
{
    if (!listings || listings->allWritten())
        return false;
    if (listings->state() == ListingProgress::State::Writing) {
        // Passing this ties the wait to the navigator, whose members the retry uses.
        listings->WhenWritten(this, std::move(again));
        emit Said(tr("[INFO] %1 (for %2)").arg(listings->WaitingText(), what));
    } else {
        emit Said(tr("[WARNING] %1").arg(listings->WaitingText()));
    }
    return true;
}

void ReferenceNavigator::RefreshNames()
{
    if (app)
        usageResults.RefreshNames(*app);
}

} // namespace corvane
