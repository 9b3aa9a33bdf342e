// What the writers of one listing share: the file and its model, the work
// budget the text is counted against, the statistics, and the texts of
// strings, types and damage.
#pragma once

#include "base/ByteReader.h"
#include "base/ListingFormat.h"
#include "base/WorkBudget.h"
#include "dex/DexModel.h"

#include <cstdint>
#include <string>

namespace corvane {

struct ListingStats {
    uint64_t classes = 0;
    uint64_t methods = 0;       // method heads written
    uint64_t instructions = 0;  // instructions translated
    uint64_t damaged = 0;       // "bad data" marks written

    ListingStats& operator+=(const ListingStats& other)
    {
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
    ListingContext(ByteView file, const DexModel& model, WorkBudget* budget)
        : file(file), model(model), budget(budget) {}

    const ByteView file;
    const DexModel& model;
    WorkBudget* const budget;
    ListingStats stats;

    // Damage is shown where it is met: on a line of its own when no line is
    // open, otherwise as a block comment inside the open line so that the line
    // keeps its shape.
    void BadData(const char* what, uint64_t offset, std::string& out)
    {
        ++stats.damaged;
        if (AtLineStart(out)) {
            out += "    ";
            AppendBadDataLine(out, what, offset);
        } else {
            AppendBadDataComment(out, what, offset);
        }
    }

    void AppendString(uint32_t index, std::string& out)
    {
        if (index < model.strings.size()) {
            AppendOnOneLine(out, model.strings[index].data);
            return;
        }
        ++stats.damaged;
        AppendBadValue(out, "string index", index);
    }

    void AppendTypeName(uint32_t index, std::string& out)
    {
        if (index < model.types.size()) {
            out += model.types[index].name;
            return;
        }
        ++stats.damaged;
        AppendBadValue(out, "type index", index);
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
    size_t accounted = 0;
};

} // namespace corvane
