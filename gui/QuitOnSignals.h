// SIGINT, SIGTERM and SIGHUP end the program the way File > Exit does, so
// that the listings it wrote are removed as at any other end. The handler
// only writes a byte to a pipe; the event loop reads it and calls quit.
#pragma once

#include <QtCore/QObject>

#include <functional>

class QSocketNotifier;

namespace corvane {

class QuitOnSignals : public QObject {
    Q_OBJECT

public:
    // One at a time: the signals have one handler per process.
    explicit QuitOnSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitOnSignals() override;

private:
    static void Handle(int signal);

    QSocketNotifier* notifier = nullptr;
    std::function<void()> quit;
};

} // namespace corvane
