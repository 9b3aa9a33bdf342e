// What the writers of one listing share: the file and its model, the work
// budget the text is counted against, the statistics, and the texts of
// strings, types and damage.
#pragma once

#include "base/ByteReader.h"
#include "base/ListingFormat.h"
#include "base/WorkBudget.h"
#include "dex/DexModel.h"
#include "dex/Names.h"
#include "translator/RowRecorder.h"

#include <cstdint>
#include <string>

namespace corvane {

struct ListingStats {
    uint64_t classes = 0;
    uint64_t methods = 0;       // method heads written
    uint64_t instructions = 0;  // instructions translated
    uint64_t damaged = 0;       // "bad data" marks written
    uint64_t bytes = 0;         // of listing text, counted where it goes to files
    uint64_t storedBytes = 0;   // what those files hold: fewer than bytes where they are compressed

    ListingStats& operator+=(const ListingStats& other)
    {
        bytes += other.bytes;
        storedBytes += other.storedBytes;
        classes += other.classes;
        methods += other.methods;
        instructions += other.instructions;
        damaged += other.damaged;
        return *this;
    }
};

inline bool AtLineStart(const std::string& out) { return out.empty() || out.back() == '\n'; }

class ListingContext {
public:
    ListingContext(ByteView file, const Names& names, WorkBudget* budget)
        : file(file), model(names.model()), names(names), budget(budget) {}

    const ByteView file;
    const DexModel& model;
    const Names& names;
    WorkBudget* const budget;
    RowRecorder* recorder = nullptr;  // what each row is; none when nothing is recorded
    // Names written now are mentioned, not used: annotations and values name
    // classes and members that a rename must still find.
    bool mentioning = false;
    ListingStats stats;

    // The rows from the next one written on have this role, until the next mark.
    void Mark(RowRole role, const std::string& out)
    {
        if (recorder)
            recorder->Mark(role, out.size());
    }

    // Damage is shown where it is met: on a line of its own when no line is
    // open, otherwise as a block comment inside the open line so that the line
    // keeps its shape.
    void BadData(const char* what, uint64_t offset, std::string& out)
    {
        ++stats.damaged;
        if (AtLineStart(out)) {
            const size_t lineStart = out.size();
            out += "    ";
            AppendBadDataLine(out, what, offset);
            if (recorder)
                recorder->MarkOneRow(RowRole::Damage, lineStart, out.size());
        } else {
            AppendBadDataComment(out, what, offset);
        }
    }

    void AppendString(uint32_t index, std::string& out)
    {
        if (index < model.strings.size()) {
            AppendEscaped(out, model.strings[index].data);
            return;
        }
        ++stats.damaged;
        AppendBadValue(out, "string index", index);
    }

    void AppendTypeName(uint32_t index, std::string& out)
    {
        if (index < model.types.size()) {
            if (mentioning && recorder && IsClassOrArrayType(model, index))
                recorder->Mention({TargetKind::Type, index}, out.size());
            out += names.TypeName(index);
            return;
        }
        ++stats.damaged;
        AppendBadValue(out, "type index", index);
    }

    // The names of a method and a field id below its table's size; a name
    // index outside the string table is marked as the string's would be.
    void AppendMethodName(uint32_t method, std::string& out)
    {
        if (mentioning && recorder)
            recorder->Mention({TargetKind::Method, method}, out.size());
        AppendName(names.MethodName(method), model.methods[method].name_idx, out);
    }
    void AppendFieldName(uint32_t field, std::string& out)
    {
        if (mentioning && recorder)
            recorder->Mention({TargetKind::Field, field}, out.size());
        AppendName(names.FieldName(field), model.fields[field].name_idx, out);
    }

    // Counts what was written since the last count against the budget.
    void StartCounting(const std::string& out) { accounted = out.size(); }
    void Account(const std::string& out)
    {
        if (out.size() > accounted)
            budget->Spend(int64_t(out.size() - accounted));
        accounted = out.size();
    }
    // Counts what was written and tells whether the budget is gone, for loops
    // that can repeat one long text many times.
    bool Overspent(const std::string& out)
    {
        Account(out);
        return budget->Exhausted();
    }
    // True, after marking the listing once, when the file's work budget is gone.
    bool OutOfBudget(size_t offset, std::string& out)
    {
        if (!budget->Exhausted())
            return false;
        BadData("listing cut short: the file asks for more work than its size allows", offset, out);
        return true;
    }

private:
    void AppendName(const std::string* name, uint32_t nameIndex, std::string& out)
    {
        if (name) {
            AppendEscaped(out, *name);
            return;
        }
        ++stats.damaged;
        AppendBadValue(out, "string index", nameIndex);
    }

    size_t accounted = 0;
};

} // namespace corvane
