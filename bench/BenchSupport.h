// What the benchmark programs share: an action timed as a user waits for it,
// and the middle of several such times.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

// Apps' listings go to a cache of the benchmark's own, empty at its start
// (unless the user's settings name a cache folder): a first open writes them.
struct PrivateCache {
    PrivateCache() { qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.path())); }
    QTemporaryDir folder;
};

// Seconds until the action is done and the events it left are handled.
inline double secondsOf(const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The middle value; of an even count, the upper of the two middle ones.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace bench
