// The contents of zip entries: where an entry's data stands, its first bytes,
// and the whole of it, inflated into memory within a bound. Nothing is
// allocated from a declared size alone: an entry is never given more memory
// than its compressed data could inflate to, 1 GiB at the most, and entries
// read at the same time share one budget.
#pragma once

#include "base/ByteReader.h"
#include "base/Expected.h"
#include "base/LargeAllocator.h"
#include "zip/ZipArchive.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane {

// Memory for inflated entries that are held at the same time.
class InflateBudget {
public:
    explicit InflateBudget(uint64_t bytes) : left(bytes) {}

    // Takes bytes from the budget; false, taking nothing, when fewer are left.
    bool Take(uint64_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (bytes > left)
            return false;
        left -= bytes;
        return true;
    }
    void Give(uint64_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        left += bytes;
    }

private:
    std::mutex mutex;
    uint64_t left;
};

// An entry's contents: a view into the archive for a stored entry, inflated
// memory for a compressed one, which goes back to the budget with this.
class EntryContents {
public:
    EntryContents() = default;
    EntryContents(ByteView view) : view(view) {}
    EntryContents(ByteBuffer&& memory, std::shared_ptr<InflateBudget> budget, uint64_t taken)
        : owned(std::make_shared<Owned>(std::move(memory), std::move(budget), taken))
        , view{reinterpret_cast<const uint8_t*>(owned->memory.data()), owned->memory.size()} {}

    ByteView bytes() const { return view; }
    // The contents are memory of their own, not a view into the archive.
    bool ownsMemory() const { return owned != nullptr; }

private:
    struct Owned {
        Owned(ByteBuffer&& memory, std::shared_ptr<InflateBudget> budget, uint64_t taken)
            : memory(std::move(memory)), budget(std::move(budget)), taken(taken) {}
        ~Owned()
        {
            if (budget)
                budget->Give(taken);
        }
        ByteBuffer memory;
        std::shared_ptr<InflateBudget> budget;  // the contents give their memory back when they go
        uint64_t taken;
    };
    std::shared_ptr<Owned> owned;
    ByteView view;
};

class ZipEntryReader {
public:
    // The most one entry may inflate to.
    static constexpr uint64_t kMaxEntryBytes = uint64_t(1) << 30;

    explicit ZipEntryReader(ByteView archive) : archive(archive) {}

    // The entry's data as the archive stores it.
    Expected<ByteView> Data(const ZipEntry& entry) const;
    // Up to count bytes from the start of the entry's contents.
    Expected<std::string> Peek(const ZipEntry& entry, size_t count) const;
    // The whole contents. A CRC that does not match, or fewer bytes than
    // declared, is a warning: the contents are used.
    Expected<EntryContents> Read(const ZipEntry& entry, const std::shared_ptr<InflateBudget>& budget,
                                 std::vector<std::string>& warnings) const;

private:
    ByteView archive;
};

} // namespace corvane
