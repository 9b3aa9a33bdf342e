// Where class listings refer to methods, fields, types and strings, where
// they load a value that has a name of its own (an id of the app's
// resources), where they define their classes and members, and what each
// row is, row by row.
// Recorded while the listings are written, from the decoded instruction or
// item, so that no text is ever searched for a name or a structure.
#pragma once

#include "base/LargeAllocator.h"
#include "dex/References.h"
#include "translator/ListingRows.h"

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

// A named 32-bit value (a resource id) loaded on a row: the full 32 bits do
// not fit a RowTarget's index.
struct RowValue {
    uint32_t row;
    uint32_t value;
};

// What one recorder took down, class after class. A few hundred thousand
// entries for a large app: they go to large-allocation memory in one piece
// rather than to thousands of small vectors.
struct RecordedReferences {
    std::vector<RowTarget, LargeAllocator<RowTarget>> uses;
    std::vector<RowTarget, LargeAllocator<RowTarget>> definitions;
    std::vector<RowTarget, LargeAllocator<RowTarget>> catches;  // the types catch clauses catch
    // Classes and members named where nothing uses them (annotations, static
    // values, local variables): what shows their names, for a rename.
    std::vector<RowTarget, LargeAllocator<RowTarget>> mentions;
    // Named values loaded: a few per class at most, so an ordinary vector.
    std::vector<RowValue> values;
};

// Where one class's entries stand in what its recorder took down.
struct ClassReferenceSpan {
    uint32_t usesBegin = 0;
    uint32_t usesEnd = 0;
    uint32_t definitionsBegin = 0;
    uint32_t definitionsEnd = 0;
    uint32_t catchesBegin = 0;
    uint32_t catchesEnd = 0;
    uint32_t mentionsBegin = 0;
    uint32_t mentionsEnd = 0;
    uint32_t valuesBegin = 0;
    uint32_t valuesEnd = 0;
};

// Collects what the rows of the classes one writer writes refer to and
// define, while it is switched on; in the rows mode also each row's role,
// code address and label names, one class at a time. Offsets are where a
// line starts (or a label name stands) in the text being written; they
// become rows when the text is settled, which must happen before the writer
// hands the text on and empties it.
class RowRecorder {
public:
    // expectedUses: about how many uses the classes will record, so that room
    // for them is made once.
    void SwitchOn(size_t expectedUses);
    // Only where members are defined: for cutting a listing into its members.
    void SwitchOnDefinitions(size_t expectedDefinitions);
    // Everything of each class, row by row: what TakeRows hands over.
    void SwitchOnRows();
    bool isOn() const { return on; }
    bool recordsRows() const { return rowsToo; }

    // The class's text starts at this offset of the text being written.
    void StartClass(size_t textOffset);
    void Use(Target target, size_t lineStart)
    {
        if (on && usesToo && target.index <= RowTarget::kMostIndex)
            pending.push_back({lineStart, target.index, 0, Entry::Use, uint8_t(target.kind)});
    }
    void Define(Target target, size_t lineStart)
    {
        if (on && target.index <= RowTarget::kMostIndex)
            pending.push_back({lineStart, target.index, 0, Entry::Definition, uint8_t(target.kind)});
    }
    // The name of target is written at offset, where nothing uses it.
    void Mention(Target target, size_t offset)
    {
        if (on && usesToo && target.index <= RowTarget::kMostIndex)
            pending.push_back({offset, target.index, 0, Entry::Mention, uint8_t(target.kind)});
    }
    // The statement on the line that starts at lineStart loads a value that
    // has a name (Names::LiteralName).
    void LoadNamedValue(uint32_t value, size_t lineStart)
    {
        if (on && usesToo)
            pending.push_back({lineStart, value, 0, Entry::NamedValue, 0});
    }
    // A catch clause on the line that starts at lineStart catches the type.
    void Catch(uint32_t type, size_t lineStart)
    {
        if (on && usesToo && type <= RowTarget::kMostIndex)
            pending.push_back({lineStart, type, 0, Entry::Catch, uint8_t(TargetKind::Type)});
    }
    // The rows from the one that holds offset on have this role and address,
    // up to the next mark.
    void Mark(RowRole role, size_t offset, uint32_t address = kNoCodeAddress)
    {
        if (rowsToo) {
            pending.push_back({offset, address, 0, Entry::Mark, uint8_t(role)});
            lastMark = {role, address};
        }
    }
    // Only the row from lineStart to lineEnd has the role and address; the
    // rows after it go on as before it.
    void MarkOneRow(RowRole role, size_t lineStart, size_t lineEnd, uint32_t address = kNoCodeAddress)
    {
        if (rowsToo) {
            const RowFacts before = lastMark;
            Mark(role, lineStart, address);
            Mark(before.role, lineEnd, before.address);
        }
    }
    // A label name of length bytes at offset: a jump to target, or where
    // target's label stands.
    void MentionLabel(uint32_t target, size_t offset, size_t length, LabelMentionKind kind)
    {
        if (rowsToo)
            pending.push_back({offset, target, uint32_t(length),
                               kind == LabelMentionKind::Definition ? Entry::LabelDefinition : Entry::Label, 0});
    }

    // The row that holds offset starts the local in reg at code address start.
    void StartLocal(uint32_t reg, uint32_t start, size_t offset)
    {
        if (rowsToo)
            pending.push_back({offset, reg, start, Entry::LocalStart, 0});
    }

    // Turns what was recorded in text into rows. When the text leaves (it is
    // handed on and emptied next) its remaining lines are counted too.
    enum class Text { Stays, Leaves };
    void Settle(const std::string& text, Text afterwards);
    // Settles the class and tells where its entries stand.
    ClassReferenceSpan FinishClass(const std::string& text);
    // In the rows mode, the rows of the class last finished.
    ClassRows TakeRows() { return std::move(lastRows); }

    // Everything taken down so far, shared with whoever keeps it.
    const std::shared_ptr<RecordedReferences>& recorded() const { return taken; }

private:
    enum class Entry : uint8_t { Use, Definition, Catch, Mention, NamedValue, Mark, Label, LabelDefinition, LocalStart };
    struct Pending {
        size_t offset;
        uint32_t value;   // a target's index, a row's address, a label's target
        uint32_t length;  // of a label name; a local's start address
        Entry entry;
        uint8_t kind;     // a target's TargetKind or a mark's RowRole
    };
    void SettleRow(const Pending& p, const std::string& text);
    void FillRowsTo(uint32_t rowCount);

    bool on = false;
    bool usesToo = true;
    bool rowsToo = false;
    std::vector<Pending> pending;
    std::shared_ptr<RecordedReferences> taken = std::make_shared<RecordedReferences>();
    ClassReferenceSpan current;
    size_t countedTo = 0;      // offset in the current text up to which lines are counted
    uint32_t rowsCounted = 0;  // lines that end before countedTo, in this class
    size_t lineStart = 0;      // where the line that holds countedTo starts
    RowFacts lastMark;         // the mark in force while marks are pushed
    RowFacts markedRow;        // the mark in force while rows are settled
    ClassRows rows;            // the class being settled, in the rows mode
    ClassRows lastRows;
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
    Range catches(uint32_t classIndex) const;
    Range mentions(uint32_t classIndex) const;
    // The named values the class's rows load, in row order.
    struct ValueRange {
        const RowValue* first = nullptr;
        const RowValue* last = nullptr;
        const RowValue* begin() const { return first; }
        const RowValue* end() const { return last; }
    };
    ValueRange values(uint32_t classIndex) const;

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
