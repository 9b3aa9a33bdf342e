// Where class listings refer to methods, fields, types and strings, and where
// they define their classes and members, row by row. Recorded while the
// listings are written, from the decoded instruction or item, so that no text
// is ever searched for a name.
#pragma once

#include "base/LargeAllocator.h"
#include "dex/References.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

// A target named on a row of a class listing (rows count from 0), in eight
// bytes: an app records hundreds of thousands. No file that can be opened has
// an id past 30 bits: four bytes of string_ids each would pass 4 GiB.
struct RowTarget {
    static constexpr uint32_t kMostIndex = (uint32_t(1) << 30) - 1;

    RowTarget(uint32_t row, Target target) : row(row), packed((uint32_t(target.kind) << 30) | target.index) {}
    Target target() const { return {TargetKind(packed >> 30), packed & kMostIndex}; }

    uint32_t row;

private:
    uint32_t packed;
};

// What one recorder took down, class after class. A few hundred thousand
// entries for a large app: they go to large-allocation memory in one piece
// rather than to thousands of small vectors.
struct RecordedReferences {
    std::vector<RowTarget, LargeAllocator<RowTarget>> uses;
    std::vector<RowTarget, LargeAllocator<RowTarget>> definitions;
};

// Where one class's entries stand in what its recorder took down.
struct ClassReferenceSpan {
    uint32_t usesBegin = 0;
    uint32_t usesEnd = 0;
    uint32_t definitionsBegin = 0;
    uint32_t definitionsEnd = 0;
};

// Collects the references of the classes one writer writes, while it is
// switched on. Offsets are where a line starts in the text being written;
// they become rows when the text is settled, which must happen before the
// writer hands the text on and empties it.
class ReferenceRecorder {
public:
    // expectedUses: about how many uses the classes will record, so that room
    // for them is made once.
    void SwitchOn(size_t expectedUses);
    // Only where members are defined: for cutting a listing into its members.
    void SwitchOnDefinitions(size_t expectedDefinitions);
    bool isOn() const { return on; }

    // The class's text starts at this offset of the text being written.
    void StartClass(size_t textOffset);
    void Use(Target target, size_t lineStart)
    {
        if (on && usesToo && target.index <= RowTarget::kMostIndex)
            pending.push_back({lineStart, target, false});
    }
    void Define(Target target, size_t lineStart)
    {
        if (on && target.index <= RowTarget::kMostIndex)
            pending.push_back({lineStart, target, true});
    }
    // Turns what was recorded in text into rows; textLeaves: the text is
    // handed on and emptied next, so its remaining lines are counted too.
    void Settle(const std::string& text, bool textLeaves);
    // Settles the class and tells where its entries stand.
    ClassReferenceSpan FinishClass(const std::string& text);

    // Everything taken down so far, shared with whoever keeps it.
    const std::shared_ptr<RecordedReferences>& recorded() const { return taken; }

private:
    struct Pending {
        size_t offset;
        Target target;
        bool definition;
    };
    bool on = false;
    bool usesToo = true;
    std::vector<Pending> pending;
    std::shared_ptr<RecordedReferences> taken = std::make_shared<RecordedReferences>();
    ClassReferenceSpan current;
    size_t countedTo = 0;      // offset in the current text up to which lines are counted
    uint32_t rowsCounted = 0;  // lines that end before countedTo, in this class
};

// The references of one DEX file's class listings, by class index, kept in
// the pieces that the writers recorded them in.
class ListingReferences {
public:
    struct Range {
        const RowTarget* first = nullptr;
        const RowTarget* last = nullptr;
        const RowTarget* begin() const { return first; }
        const RowTarget* end() const { return last; }
        bool empty() const { return first == last; }
    };

    void Resize(size_t classCount, size_t partCount);
    void SetPart(size_t part, std::shared_ptr<const RecordedReferences> recorded);
    void SetClass(uint32_t classIndex, uint32_t part, const ClassReferenceSpan& span);

    size_t classCount() const { return classes.size(); }
    // In row order; empty for a class index past the file's.
    Range uses(uint32_t classIndex) const;
    Range definitions(uint32_t classIndex) const;

private:
    struct ClassEntry {
        uint32_t part = 0;
        ClassReferenceSpan span;
    };
    const RecordedReferences* partOf(uint32_t classIndex) const;

    std::vector<std::shared_ptr<const RecordedReferences>> parts;
    std::vector<ClassEntry> classes;
};

} // namespace corvane
