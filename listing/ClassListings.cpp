#include "listing/ClassListings.h"

#include <QtCore/QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace corvane {

namespace {

// Classes are handed out in small batches so that both cores stay busy even
// when a few classes are much larger than the rest.
constexpr uint32_t kBatch = 8;
// Below this many classes a second thread costs more than it saves.
constexpr uint32_t kClassesPerThread = 64;
// A listing is written out in pieces of about this size, so that memory stays
// small however large one class is.
constexpr size_t kSpillBytes = size_t(1) << 20;

struct Worker {
    Worker(ByteView file, const DexModel& model, WorkBudget& budget)
        : writer(file, model, &budget)
    {
        writer.setSpill([this](std::string& text) { Flush(text); }, kSpillBytes);
        listing.reserve(2 * kSpillBytes);
    }

    // Writes the text so far to the open listing file and empties it.
    void Flush(std::string& text)
    {
        const char* at = text.data();
        size_t left = text.size();
        while (output >= 0 && left > 0) {
            const ssize_t written = ::write(output, at, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                writeFailed = true;
                break;
            }
            at += written;
            left -= size_t(written);
        }
        text.clear();
    }

    // One class into one file, truncating what was there. False when the
    // file could not be written whole. Plain system calls: thousands of small
    // files are written, and nothing more than open, write and close is needed.
    bool Write(uint32_t classIndex, const QString& path)
    {
        listing.clear();
        writeFailed = false;
        output = path.isEmpty() ? -1
                                : ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                         0644);
        writer.WriteClass(classIndex, listing);
        Flush(listing);
        if (output < 0)
            return false;
        const bool closed = ::close(output) == 0;
        output = -1;
        return closed && !writeFailed;
    }

    ListingWriter writer;
    std::string listing;
    int output = -1;
    bool writeFailed = false;
};

} // namespace

ClassListingsResult WriteClassListings(ByteView file, const DexModel& model, ListingFolder& folder,
                                       const std::function<void(uint32_t, uint32_t)>& progress)
{
    ClassListingsResult result;
    const uint32_t total = uint32_t(model.classes.size());
    // File names are given out in class order, so that substitutes for
    // duplicates and refused names do not depend on timing.
    result.paths.resize(total);
    for (uint32_t i = 0; i < total; ++i) {
        const uint32_t typeIdx = model.classes[i].class_idx;
        static const std::string kNoName;
        result.paths[i] = folder.Reserve(i, typeIdx < model.types.size() ? model.types[typeIdx].name : kNoName);
    }

    // Each class's listing depends only on the model and the file, so classes
    // are written side by side.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const uint32_t threads = std::clamp<uint32_t>(total / kClassesPerThread, 1, std::min(cores, 8u));
    WorkBudget budget(WorkBudget::ForFile(file.size));
    std::vector<std::unique_ptr<Worker>> workers;
    for (uint32_t t = 0; t < threads; ++t)
        workers.push_back(std::make_unique<Worker>(file, model, budget));
    std::vector<char> failed(total, 0);
    std::atomic<uint32_t> next{0};
    std::atomic<uint32_t> done{0};

    const auto work = [&](Worker& worker, bool reportsProgress) {
        for (;;) {
            const uint32_t first = next.fetch_add(kBatch);
            if (first >= total)
                break;
            const uint32_t last = std::min(total, first + kBatch);
            for (uint32_t i = first; i < last; ++i) {
                if (!worker.Write(i, result.paths[i]))
                    failed[i] = 1;
            }
            const uint32_t finished = done.fetch_add(last - first) + (last - first);
            if (reportsProgress && progress)
                progress(finished, total);
        }
    };
    std::vector<std::thread> helpers;
    for (uint32_t t = 1; t < threads; ++t)
        helpers.emplace_back(work, std::ref(*workers[t]), false);
    work(*workers[0], true);  // this thread works too, and is the one that reports progress
    for (std::thread& helper : helpers)
        helper.join();
    if (progress)
        progress(total, total);

    result.defined.Resize(model);
    for (const auto& worker : workers) {
        result.stats += worker->writer.stats();
        result.defined |= worker->writer.definitions();
    }
    for (uint32_t i = 0; i < total; ++i) {
        if (failed[i]) {
            ++result.unwritten;
            result.paths[i].clear();
        }
    }
    return result;
}

} // namespace corvane
