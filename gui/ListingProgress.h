// The listings of an app being written behind its shown tree: the session's
// thread that writes them, told on the window's thread how far it is, a
// small progress bar with a Cancel button in the status bar, and what waits
// for every listing (searches, usages, definitions), run once they are all
// written.
#pragma once

#include "session/AppSession.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <map>

class QLabel;
class QMainWindow;
class QProgressBar;
class QStatusBar;
class QToolButton;

namespace corvane {

class ListingProgress : public QObject {
    Q_OBJECT

public:
    enum class State {
        Written,     // every listing is written (or none is being written)
        Writing,     // being written behind the shown app
        Incomplete,  // their writing was cancelled: classes are rendered as they are shown
    };

    // The window has a status bar only while listings are written behind its tree.
    ListingProgress(QMainWindow* window, QObject* parent);
    // The app's listings written behind its shown tree, into place.
    void Start(AppSession& app, const ListingPlace& place);
    // Lets go of the app: its writing stopped and waited for; what waited is
    // forgotten. Before the app goes.
    void LetGo();
    // The Cancel button: no more listings are begun.
    void Cancel();
    // Waits here for the writing to end (a rename needs the names alone).
    void Finish();
    // Called on the writing thread before it writes: a paused writer, for tests.
    void setWritingHook(std::function<void()> hook) { writingHook = std::move(hook); }

    State state() const { return writingState; }
    bool allWritten() const { return writingState == State::Written; }
    uint32_t done() const { return shownDone; }
    uint32_t total() const { return shownTotal; }
    // What a feature that needs every listing says while it cannot answer.
    QString WaitingText() const;

    // True when every listing is written; else later runs once they are
    // (only the latest of each asker), unless their writing is cancelled.
    bool WhenWritten(QObject* asker, std::function<void()> later);

signals:
    void Progressed(uint32_t done, uint32_t total);
    // The writing ended, cancelled or not; the session's listings are its own now.
    void Ended(const corvane::WriteReport& report);

private:
    void ShowCounts();
    // The status bar's label, bar and Cancel button, made or taken away.
    void ShowParts(bool shown);
    void End(quint64 writing);

    AppSession* app = nullptr;
    std::function<void()> writingHook;
    State writingState = State::Written;
    quint64 writings = 0;  // which writing the thread's calls are of
    std::atomic<uint32_t> doneCount{0};
    std::atomic<uint32_t> totalCount{0};
    std::atomic<bool> countsPosted{false};
    uint32_t shownDone = 0;
    uint32_t shownTotal = 0;
    std::map<QObject*, std::pair<QPointer<QObject>, std::function<void()>>> waiting;

    QMainWindow* window;
    QLabel* label = nullptr;
    QProgressBar* bar = nullptr;
    QToolButton* cancel = nullptr;
};

} // namespace corvane
