/*
 * Follows one background writing of an app's listings from Start to its end, and holds back the
 * actions that need them all. The writing thread touches only the atomic counts and the posted
 * flag; the rest reaches the widgets through queued calls on this object's thread. Each queued
 * call carries the number its writing got from writings, so raising that number makes older calls
 * void. A writing ends in End, which takes the report and runs what waited, or in LetGo, which
 * forgets both.
 */
#include "gui/ListingProgress.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolButton>

namespace corvane {

ListingProgress::ListingProgress(QMainWindow* shownIn, QObject* parent)
    : QObject(parent)
    , window(shownIn)
{
}

// The thread posts its counts, at most one post waiting at a time, and its
// end; each post names the writing it is of, so that one of an app let go
// since is dropped.
void ListingProgress::Start(AppSession& opened, const ListingPlace& place)
{
    // Before the counts are reset: the earlier writer has to be finished, or it could still write
    // into them.
    LetGo();
    app = &opened;
    writingState = State::Writing;
    const quint64 writing = ++writings;
    doneCount = 0;
    totalCount = uint32_t(opened.classCount());
    shownDone = 0;
    shownTotal = totalCount;
    WritingCalls calls;
    calls.starting = writingHook;
    calls.progress = [this, writing](uint32_t done, uint32_t total) {
        doneCount = done;
        // A total of 0 leaves the class count set above in place.
        if (total > 0)
            totalCount = total;
        // If counts 5, 6 and 7 arrive before the window's thread gets to the post, only the first
        // posts, and 7 is shown.
        if (!countsPosted.exchange(true))
            QMetaObject::invokeMethod(this, [this, writing] {
                // Cleared before the counts are read, so a later count posts again, and cleared
                // for an outdated writing too, or the next one could never post.
                countsPosted = false;
                if (writing == writings && writingState == State::Writing)
                    ShowCounts();
            }, Qt::QueuedConnection);
    };
    calls.done = [this, writing] {
        QMetaObject::invokeMethod(this, [this, writing] { End(writing); }, Qt::QueuedConnection);
    };
    ShowParts(true);
    ShowCounts();
    opened.StartWritingListings(place, RowIndex::Record, std::move(calls));
}

void ListingProgress::ShowCounts()
{
    // Read once, so that bar, text and signal agree while the writer counts on.
    shownDone = doneCount;
    shownTotal = totalCount;
    if (bar) {
        bar->setMaximum(int(shownTotal));
        bar->setValue(int(shownDone));
        label->setText(tr("Writing listings: %1 of %2").arg(shownDone).arg(shownTotal));
    }
    emit Progressed(shownDone, shownTotal);
}

void ListingProgress::LetGo()
{
    ++writings;
    if (app) {
        app->StopWritingListings();
        app->TakeWrittenListings();
    }
    app = nullptr;
    writingState = State::Written;
    waiting.clear();
    ShowParts(false);
}

// The status bar is there only while listings are written behind the tree.
void ListingProgress::ShowParts(bool shown)
{
    if (!shown) {
        if (label)
            window->setStatusBar(nullptr);  // deletes it, and its parts with it
        label = nullptr;
        bar = nullptr;
        cancel = nullptr;
        return;
    }
    if (label)
        return;
    // statusBar() creates the bar when the window has none.
    QStatusBar* statusBar = window->statusBar();
    label = new QLabel(statusBar);
    label->setObjectName(QStringLiteral("listingProgressText"));
    bar = new QProgressBar(statusBar);
    bar->setObjectName(QStringLiteral("listingProgressBar"));
    bar->setMaximumWidth(160);
    bar->setMaximumHeight(14);
    bar->setTextVisible(false);
    cancel = new QToolButton(statusBar);
    cancel->setObjectName(QStringLiteral("listingProgressCancel"));
    cancel->setText(tr("Cancel"));
    cancel->setToolTip(tr("Stop writing the listings; classes are still shown as they are opened"));
    statusBar->addPermanentWidget(label);
    statusBar->addPermanentWidget(bar);
    statusBar->addPermanentWidget(cancel);
    connect(cancel, &QToolButton::clicked, this, &ListingProgress::Cancel);
}

void ListingProgress::Cancel()
{
    // The state stays Writing here; End settles it from the report.
    if (app && writingState == State::Writing) {
        app->StopWritingListings();
        if (label) {
            label->setText(tr("Stopping..."));
            cancel->setEnabled(false);
        }
    }
}

void ListingProgress::Finish()
{
    if (writingState == State::Writing)
        End(writings);
}

// The session takes what was written, on this thread; then what waited runs,
// unless the listings stay incomplete.
void ListingProgress::End(quint64 writing)
{
    // After Finish has called End directly, the queued end of the same writing stops here.
    if (writing != writings || writingState != State::Writing || !app)
        return;
    const WriteReport report = app->TakeWrittenListings();
    // Set before the actions run: one that asks WhenWritten again, as GoToClass does, now gets
    // true.
    writingState = report.cancelled ? State::Incomplete : State::Written;
    // A full run counts as total of total; one cancelled at 300 of 1000 keeps 300 for WaitingText.
    doneCount = report.cancelled ? doneCount.load() : totalCount.load();
    shownDone = doneCount;
    ShowParts(false);
    // Moved out, so that an action leading to LetGo does not clear the map being walked.
    auto ran = std::move(waiting);
    waiting.clear();
    emit Ended(report);
    if (writingState != State::Written)
        return;
    for (auto& [asker, action] : ran) {
        // The pointer is null once the asker is destroyed, and its action is then skipped.
        if (action.first)
            action.second();
    }
}

QString ListingProgress::WaitingText() const
{
    if (writingState == State::Incomplete)
        return tr("the listings are incomplete: their writing was cancelled (%1 of %2 written); open the app again "
                  "to write them all")
            .arg(shownDone)
            .arg(shownTotal);
    return tr("waiting for the listings: %1 of %2 written").arg(shownDone).arg(shownTotal);
}

bool ListingProgress::WhenWritten(QObject* asker, std::function<void()> later)
{
    // True tells the caller to go on itself; later is not run.
    if (writingState == State::Written)
        return true;
    if (writingState == State::Writing)
        waiting[asker] = {QPointer<QObject>(asker), std::move(later)};
    return false;
}

} // namespace corvane
