// Search everywhere: a text, ignoring case, or a regular expression over
// every listing of every DEX file of the open app. The pane holds the query
// field, progress with a Cancel button and the hits, which fill while the
// search runs on a thread of its own, each match marked by colour;
// activating a hit asks to go there.
#pragma once

#include "gui/SearchResultsModel.h"

#include <QtCore/QObject>

#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QDockWidget;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace corvane {
class ListingProgress;

class SearchEverywherePane : public QObject {
    Q_OBJECT

public:
    // Builds the pane's widgets inside dock.
    explicit SearchEverywherePane(QDockWidget* dock, QObject* parent = nullptr);
    ~SearchEverywherePane() override;

    // Another file is open: any search stops and the hits go.
    void SetApp(const AppSession* app);
    // What says whether every listing is written: a search started before
    // says that it waits, and runs once they are.
    void setListings(ListingProgress* progress);
    // Shows the pane with text in its field, ready to search.
    void Open(const QString& text);
    // Searches for the field's text; a search still running stops first.
    void Start();
    void Cancel();
    // Cancels a running search and waits for its end: before the listings change.
    void Stop();
    // The listings were written again with other names: hits shown are
    // searched for again, as the listings read now.
    void RefreshNames();
    bool isRunning() const { return worker.joinable() && !finished; }
    // The hits' text, steps points away from its own size.
    void SetZoom(int steps);
    const SearchResultsModel& results() const { return hits; }

signals:
    void Chosen(corvane::Location at);
    void Finished();

private:
    void StopWorker();
    // A batch of hits, the files searched so far and how many of them could not be read.
    void Deliver(quint64 search, std::vector<SearchHit> batch, int done, int unreadable, bool last);

    QDockWidget* dock;
    QLineEdit* query;
    QCheckBox* regularExpression;
    QPushButton* startOrCancel;
    QProgressBar* progress;
    QTableView* view;
    SearchResultsModel hits;
    const AppSession* app = nullptr;
    ListingProgress* listings = nullptr;
    bool waitsForListings = false;

    std::thread worker;
    std::shared_ptr<std::atomic<bool>> cancelled;
    quint64 searchCount = 0;  // batches of an earlier search are dropped
    bool finished = true;
};

} // namespace corvane
