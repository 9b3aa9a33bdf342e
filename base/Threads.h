// base/: work shared out over the machine's cores.
//
// Workers that take their items from one counter: this thread is one of
// them, so that one core's work never pays for a thread, and a worker that
// reports progress can be told apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace corvane {

// The cores there are, at least one and at most most.
inline size_t CoreCount(size_t most = 8)
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, std::max<size_t>(most, 1));
}

// Runs work(onThisThread) on threads threads at once, this one among them,
// and returns when every one has.
template <class Work>
void RunOnThreads(size_t threads, const Work& work)
{
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back([&work] { work(false); });
    work(true);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace corvane
