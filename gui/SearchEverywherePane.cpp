/*
 * Searches the listing files on one worker thread and hands the hits to the window's thread in
 * queued batches. Start stops any earlier search, copies what the worker needs, and launches it;
 * Deliver then takes each batch into the table and closes the search with the last one. The two
 * threads share the cancelled flag, while the widgets, the hits, finished and searchCount are
 * touched on the window's thread alone. Each batch carries its search's number, and one whose
 * number is no longer searchCount is dropped.
 */
#include "gui/SearchEverywherePane.h"

#include "gui/FontZoom.h"
#include "gui/ListingProgress.h"
#include "gui/MatchDelegate.h"
#include "gui/ResultPanes.h"
#include "listing/ListingSearch.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include <chrono>

namespace corvane {

namespace {

// The first hits reach the window at the end of the file that holds them,
// the rest in a batch this often: the table fills while the search runs
// without being laid out and painted again for every few hundred hits.
constexpr std::chrono::milliseconds kBatchInterval{100};

// What the worker needs of the app, copied so that it does not read the session. The two vectors
// run in parallel: files[i] is the listing of classes[i].
struct Job {
    std::vector<QString> files;
    std::vector<Location> classes;  // per file: its DEX file and class
};

Job jobFor(const AppSession& app)
{
    Job job;
    for (size_t d = 0; d < app.dexCount(); ++d) {
        const std::vector<std::string>& paths = app.dex(d).listings.paths;
        for (uint32_t c = 0; c < paths.size(); ++c) {
            job.files.push_back(QString::fromStdString(paths[c]));
            // The position in paths serves as the class index. The row is 0 until a hit fills it
            // in on a copy.
            job.classes.push_back({d, c, 0});
        }
    }
    return job;
}

} // namespace

SearchEverywherePane::SearchEverywherePane(QDockWidget* dock, QObject* parent)
    : QObject(parent)
    , dock(dock)
{
    auto* pane = new QWidget(dock);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    query = new QLineEdit(pane);
    query->setObjectName(QStringLiteral("searchEverywhereEdit"));
    query->setPlaceholderText(tr("Text to find in every listing"));
    regularExpression = new QCheckBox(tr("Regular expression"), pane);
    regularExpression->setObjectName(QStringLiteral("searchEverywhereRegex"));
    startOrCancel = new QPushButton(tr("Search"), pane);
    startOrCancel->setObjectName(QStringLiteral("searchEverywhereButton"));
    progress = new QProgressBar(pane);
    progress->setObjectName(QStringLiteral("searchEverywhereProgress"));
    progress->setVisible(false);
    bar->addWidget(query, 1);
    bar->addWidget(regularExpression);
    bar->addWidget(startOrCancel);
    bar->addWidget(progress);
    layout->addLayout(bar);
    view = new QTableView(pane);
    view->setObjectName(QStringLiteral("searchEverywhereView"));
    view->setModel(&hits);
    view->setItemDelegateForColumn(SearchResultsModel::TextColumn, new MatchDelegate(view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideMiddle);
    view->verticalHeader()->setVisible(false);
    view->horizontalHeader()->setStretchLastSection(true);
    SetZoom(0);
    layout->addWidget(view);
    dock->setWidget(pane);

    connect(query, &QLineEdit::returnPressed, this, &SearchEverywherePane::Start);
    connect(startOrCancel, &QPushButton::clicked, this, [this] { isRunning() ? Cancel() : Start(); });
    connect(view, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { emit Chosen(hits.location(index.row())); });
}

// The pane's widgets may be gone already: only the thread is stopped.
SearchEverywherePane::~SearchEverywherePane()
{
    // A std::thread destroyed while still joinable ends the program, so the join has to come
    // before the members go.
    StopWorker();
}

void SearchEverywherePane::SetApp(const AppSession* shown)
{
    // The search is stopped before app changes, so that no hit of the former app can land in the
    // new table.
    Stop();
    app = shown;
    hits.Reset(app);
    dock->setWindowTitle(tr("Search everywhere"));
}

void SearchEverywherePane::setListings(ListingProgress* progress)
{
    listings = progress;
    // Each call of setListings adds its own connections, so it is meant to be called once.
    connect(listings, &ListingProgress::Progressed, this, [this] {
        if (waitsForListings)
            dock->setWindowTitle(tr("Search everywhere: %1").arg(listings->WaitingText()));
    });
    connect(listings, &ListingProgress::Ended, this, [this] {
        if (waitsForListings && !listings->allWritten())
            dock->setWindowTitle(tr("Search everywhere: %1").arg(listings->WaitingText()));
    });
}

void SearchEverywherePane::Open(const QString& text)
{
    // An empty text keeps the former query, which is then selected, ready to be typed over.
    if (!text.isEmpty())
        query->setText(text);
    OpenResultPane(dock);
    query->setFocus(Qt::ShortcutFocusReason);
    query->selectAll();
}

void SearchEverywherePane::RefreshNames()
{
    if (dock->isVisible() && hits.rowCount() > 0)
        Start();
}

// The thread reads listing files only: the app and its models stay as they
// are while it runs, and a new open stops it first.
void SearchEverywherePane::Start()
{
    // The old thread must be joined before worker is assigned again: assigning over a joinable
    // std::thread ends the program.
    Stop();
    hits.Reset(app);
    // Shared, because the thread goes on using the matcher after Start has returned.
    const auto matcher = std::make_shared<RowMatcher>(query->text(), regularExpression->isChecked());
    if (!app || !matcher->isValid()) {
        dock->setWindowTitle(app ? tr("Search everywhere: %1").arg(matcher->error()) : tr("Search everywhere"));
        return;
    }
    // While listings are still being written, Start is run again by the callback. It reads the
    // field anew then, so the search is for the text that stands there at that time.
    waitsForListings = listings && !listings->WhenWritten(this, [this] { Start(); });
    if (waitsForListings) {
        dock->setWindowTitle(tr("Search everywhere: %1").arg(listings->WaitingText()));
        return;
    }
    auto job = std::make_shared<Job>(jobFor(*app));
    // A new flag for each search, which the thread holds through its own pointer.
    cancelled = std::make_shared<std::atomic<bool>>(false);
    const quint64 search = ++searchCount;
    // Set before the thread exists, so that isRunning is true from its first moment.
    finished = false;
    progress->setRange(0, int(job->files.size()));
    progress->setValue(0);
    progress->setVisible(true);
    startOrCancel->setText(tr("Cancel"));
    dock->setWindowTitle(tr("Search everywhere: searching..."));
    worker = std::thread([this, job, matcher, stop = cancelled, search] {
        std::vector<SearchHit> batch;
        size_t found = 0;
        int done = 0;
        int unread = 0;
        auto sent = std::chrono::steady_clock::now();
        const auto send = [&](bool last) {
            // The counts are copied as they stand now, and the batch is moved into the call, which
            // runs on this object's thread. The call is queued and the worker does not wait for
            // it, so joining the worker from the window's thread cannot deadlock.
            QMetaObject::invokeMethod(this, [this, search, b = std::move(batch), done, unread, last]() mutable {
                Deliver(search, std::move(b), done, unread, last);
            }, Qt::QueuedConnection);
            // A moved-from vector has no promised content, so it is made empty explicitly.
            batch = {};
            sent = std::chrono::steady_clock::now();
        };
        SearchListingFiles(
            job->files, *matcher,
            [&](size_t file, int row, const QString& text, std::pair<qsizetype, qsizetype> match) {
                Location at = job->classes[file];
                at.row = uint32_t(row);
                // The hit that reaches kMostHits is still added, and the false returned after it
                // ends the search.
                batch.push_back({at, text, match.first, match.second});
                // The list keeps no more: the search ends with its last hit.
                return ++found < SearchResultsModel::kMostHits && !stop->load();
            },
            [&](size_t files) {
                done = int(files);
                // True while no hits have been sent yet. With 3 hits in the first file both counts
                // are 3 and they go at once; 2 more make found 5 against a batch of 2, which waits
                // for the interval.
                const bool firstHits = found > 0 && found == batch.size();
                // The interval sends empty batches too, so that the progress bar moves through
                // files without hits.
                if (firstHits || std::chrono::steady_clock::now() - sent >= kBatchInterval)
                    send(false);
                return !stop->load();
            },
            [&](size_t, const QString&) { ++unread; });
        // Sent after a cancel as well, since the last batch is what puts the button and the title
        // right.
        send(true);
    });
}

void SearchEverywherePane::Deliver(quint64 search, std::vector<SearchHit> batch, int done, int unreadable, bool last)
{
    if (search != searchCount)
        return;
    // Taken before Add, so that the columns are fitted once when the first hits arrive, and again
    // only at the end.
    const bool first = hits.rowCount() == 0;
    const bool room = hits.Add(std::move(batch));
    progress->setValue(done);
    if (first && hits.rowCount() > 0)
        FitColumnsToText(view, {SearchResultsModel::ClassColumn, SearchResultsModel::LineColumn});
    if (!room && !cancelled->load())
        cancelled->store(true);  // the list is full: the rest is not kept
    if (!last)
        return;
    finished = true;
    progress->setVisible(false);
    startOrCancel->setText(tr("Search"));
    FitColumnsToText(view, {SearchResultsModel::ClassColumn, SearchResultsModel::LineColumn});
    const QString count = tr("%n hit(s)", nullptr, hits.rowCount());
    dock->setWindowTitle(room ? tr("Search everywhere: %1").arg(count)
                              : tr("Search everywhere: the first %1").arg(count));
    // A full list raises the same flag, so room tells it from a cancel by the user.
    if (cancelled->load() && room)
        dock->setWindowTitle(tr("Search everywhere: %1 before it was cancelled").arg(count));
    // Appended after the title is chosen, so it follows whichever of the three was set.
    if (unreadable > 0)
        dock->setWindowTitle(dock->windowTitle() + tr("; %n listing(s) could not be read", nullptr, unreadable));
    emit Finished();
}

// The hits read as the listing does, in its font.
void SearchEverywherePane::SetZoom(int steps)
{
    ApplyZoom(view, QStringLiteral("Courier New"), 10, steps, 16);
}

void SearchEverywherePane::Cancel()
{
    // Only raises the flag, which is null before the first search. The worker looks at it after
    // each hit and each file, and isRunning stays true until its last batch is delivered.
    if (cancelled)
        cancelled->store(true);
}

void SearchEverywherePane::StopWorker()
{
    // No widget is touched here, because the destructor calls this too. The join waits until the
    // worker next looks at the flag.
    Cancel();
    if (worker.joinable())
        worker.join();
    ++searchCount;  // what the stopped search still had on its way is dropped
    // The last batch that would set this is now dropped, and for the same reason a search stopped
    // here does not emit Finished.
    finished = true;
}

void SearchEverywherePane::Stop()
{
    StopWorker();
    // Deliver will not do this for a stopped search, so the bar and the button are put back here.
    progress->setVisible(false);
    startOrCancel->setText(tr("Search"));
}

} // namespace corvane
