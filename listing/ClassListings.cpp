#include "listing/ClassListings.h"

#include "base/Threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string_view>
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

// Writes text whole to an open file; false when it could not.
bool writeAll(int fd, const char* at, size_t left)
{
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= size_t(written);
    }
    return true;
}

// What one DEX file's listings need while they are written.
struct JobState {
    JobState(const ListingJob& job, uint32_t firstClass)
        : job(&job), budget(WorkBudget::ForFile(job.file.size)), firstClass(firstClass) {}
    const ListingJob* job;
    WorkBudget budget;
    uint32_t firstClass;  // in the sequence of all classes of all jobs
};

struct Worker {
    Worker(uint32_t id, size_t jobCount, ListingStorage storage)
        : id(id)
        , writers(jobCount)
        , bytesWritten(jobCount, 0)
        , bytesStored(jobCount, 0)
        , compressor(storage == ListingStorage::Compressed ? std::make_unique<ListingCompressor>() : nullptr)
    {
        listing.reserve(2 * kSpillBytes);
    }

    // This worker's writer for a job, made when first needed.
    ListingWriter& WriterFor(size_t job, JobState& state)
    {
        if (!writers[job]) {
            writers[job] = std::make_unique<ListingWriter>(state.job->file, *state.job->names, &state.budget);
            writers[job]->setSpill([this](std::string& text) { Flush(text); }, kSpillBytes);
            if (state.job->recordReferences)
                writers[job]->RecordReferences();
            writers[job]->WriteBodies(state.job->bodies);
        }
        return *writers[job];
    }

    // Writes the text so far to the open listing file, compressed when the
    // folder keeps them so, and empties it.
    void Flush(std::string& text)
    {
        if (output >= 0) {
            std::string_view stored = text;
            if (compressor) {
                packed.clear();
                compressor->Append(text, packed);
                stored = packed;
            }
            if (!writeAll(output, stored.data(), stored.size()))
                writeFailed = true;
            bytesWritten[job] += text.size();
            bytesStored[job] += stored.size();
        }
        text.clear();
    }

    // One class into one file, truncating what was there. False when the
    // file could not be written whole. Plain system calls: thousands of small
    // files are written, and nothing more than open, write and close is needed.
    bool Write(size_t jobIndex, ListingWriter& writer, uint32_t classIndex, const std::string& path,
               ListingReferences& references)
    {
        job = jobIndex;
        listing.clear();
        writeFailed = false;
        output = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        writer.WriteClass(classIndex, listing);
        references.SetClass(classIndex, id, writer.lastClassReferences());
        Flush(listing);
        if (output < 0)
            return false;
        const bool closed = ::close(output) == 0;
        output = -1;
        return closed && !writeFailed;
    }

    uint32_t id;
    std::vector<std::unique_ptr<ListingWriter>> writers;
    std::vector<uint64_t> bytesWritten;  // per job: of text
    std::vector<uint64_t> bytesStored;   // per job: what the files hold
    std::unique_ptr<ListingCompressor> compressor;  // when listings are stored compressed
    size_t job = 0;                      // of the class being written
    std::string listing;
    std::string packed;                  // the listing's text compressed
    int output = -1;
    bool writeFailed = false;
};

} // namespace

std::vector<ClassListingsResult> WriteListings(const std::vector<ListingJob>& jobs, ListingFolder& folder,
                                               const std::function<void(uint32_t, uint32_t)>& progress,
                                               const std::atomic<bool>* stop)
{
    std::vector<ClassListingsResult> results(jobs.size());
    std::vector<std::unique_ptr<JobState>> states;
    uint32_t total = 0;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const DexModel& model = jobs[j].names->model();
        states.push_back(std::make_unique<JobState>(jobs[j], total));
        total += uint32_t(model.classes.size());
        // File names are given out in class order, so that substitutes for
        // duplicates and refused names do not depend on timing.
        results[j].paths.resize(model.classes.size());
        const Names& names = *jobs[j].names;
        const bool shownNames = jobs[j].fileNames == FileNames::Shown;
        for (uint32_t i = 0; i < model.classes.size(); ++i) {
            const uint32_t typeIdx = model.classes[i].class_idx;
            static const std::string kNoName;
            const std::string& name = typeIdx >= model.types.size() ? kNoName
                : shownNames                                        ? names.TypeName(typeIdx)
                                                                    : names.FileTypeName(typeIdx);
            results[j].paths[i] = folder.Reserve(jobs[j].subfolder, i, name);
        }
    }

    // Each class's listing depends only on its file and model, so the classes
    // of all files are written side by side, handed out in batches.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const uint32_t threads = std::clamp<uint32_t>(total / kClassesPerThread, 1, std::min(cores, 8u));
    std::vector<std::unique_ptr<Worker>> workers;
    for (uint32_t t = 0; t < threads; ++t)
        workers.push_back(std::make_unique<Worker>(t, jobs.size(), folder.storage()));
    for (ClassListingsResult& result : results)
        result.references.Resize(result.paths.size(), threads);
    std::vector<char> failed(total, 0);
    std::atomic<uint32_t> next{0};
    std::atomic<uint32_t> done{0};
    // The job that holds class number n of the whole sequence.
    const auto jobOf = [&](uint32_t n) {
        size_t j = 0;
        while (j + 1 < states.size() && states[j + 1]->firstClass <= n)
            ++j;
        return j;
    };

    // Without a folder to write to, the names are only names.
    const bool writesFiles = folder.writesFiles();
    const auto work = [&](Worker& worker, bool reportsProgress) {
        for (;;) {
            if (stop && stop->load(std::memory_order_relaxed))
                break;
            const uint32_t first = next.fetch_add(kBatch);
            if (first >= total)
                break;
            const uint32_t last = std::min(total, first + kBatch);
            for (uint32_t n = first; n < last; ++n) {
                const size_t j = jobOf(n);
                const uint32_t i = n - states[j]->firstClass;
                const std::string& path = writesFiles ? results[j].paths[i] : std::string();
                if (!worker.Write(j, worker.WriterFor(j, *states[j]), i, path, results[j].references) && writesFiles)
                    failed[n] = 1;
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

    for (size_t j = 0; j < jobs.size(); ++j) {
        ClassListingsResult& result = results[j];
        result.defined.Resize(jobs[j].names->model());
        for (const auto& worker : workers) {
            result.stats.bytes += worker->bytesWritten[j];
            result.stats.storedBytes += worker->bytesStored[j];
            if (const ListingWriter* writer = worker->writers[j].get()) {
                result.stats += writer->stats();
                result.defined |= writer->definitions();
                result.structure += writer->structureReport();
                if (writer->recorder().isOn())
                    result.references.SetPart(worker->id, writer->recorder().recorded());
            }
        }
        for (uint32_t i = 0; i < result.paths.size(); ++i) {
            if (failed[states[j]->firstClass + i]) {
                ++result.unwritten;
                result.paths[i].clear();
            }
        }
    }
    return results;
}

uint32_t RewriteClassListings(ByteView file, const Names& names, const std::vector<uint32_t>& classes,
                              const std::vector<std::string>& paths)
{
    std::atomic<size_t> next{0};
    std::atomic<uint32_t> failed{0};
    const auto work = [&](bool) {
        ListingWriter writer(file, names);
        std::string listing;
        for (size_t k; (k = next.fetch_add(1)) < classes.size();) {
            const uint32_t classIndex = classes[k];
            if (classIndex >= paths.size() || paths[classIndex].empty())
                continue;
            listing.clear();
            writer.WriteClass(classIndex, listing);
            // Written over, then cut to its new length: a file cut to nothing
            // first makes ext4 push the old blocks to disk at close (its
            // guard for files replaced by truncation), which costs a rename
            // of a class used widely most of a second.
            const int fd = ::open(paths[classIndex].c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const bool written = fd >= 0 && writeAll(fd, listing.data(), listing.size())
                && ::ftruncate(fd, off_t(listing.size())) == 0;
            if (fd < 0 || ::close(fd) != 0 || !written)
                ++failed;
        }
    };
    RunOnThreads(std::clamp<size_t>(classes.size() / kClassesPerThread, 1, CoreCount()), work);
    return failed;
}

ClassListingsResult WriteClassListings(ByteView file, const Names& names, ListingFolder& folder,
                                       const std::function<void(uint32_t, uint32_t)>& progress)
{
    return std::move(WriteListings({ListingJob{file, &names, ListingFolder::kRoot}}, folder, progress).front());
}

} // namespace corvane
