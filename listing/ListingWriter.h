// Turns one class definition into its listing: header comment, class line,
// annotation blocks, fields, and methods with their bodies. The text is
// appended to a byte buffer; names and strings are the file's bytes, unchanged.
// Damage inside a class becomes a "// bad data" line and the listing goes on.
#pragma once

#include "dex/ByteReader.h"
#include "dex/DexModel.h"
#include "listing/RegisterTable.h"
#include "listing/WorkBudget.h"
#include "translator/MethodTranslator.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct ListingStats {
    uint64_t classes = 0;
    uint64_t methods = 0;       // method heads written
    uint64_t instructions = 0;  // instructions translated
    uint64_t damaged = 0;       // "bad data" marks written
};

struct AnnotationsDirectory {
    uint32_t class_annotations_off = 0;
    uint32_t fields_size = 0;
    uint32_t annotated_methods_size = 0;
    uint32_t annotated_parameters_size = 0;
    uint32_t fieldAnnotationsOff = 0;
    uint32_t methodAnnotationsOff = 0;
    uint32_t parameterAnnotationsOff = 0;
    // (field_idx or method_idx, annotations_off), ordered by index and, for
    // one index, in list order, so that a member's entries are found at once.
    std::vector<std::pair<uint32_t, uint32_t>> fieldEntries;
    std::vector<std::pair<uint32_t, uint32_t>> methodEntries;
    std::vector<std::pair<uint32_t, uint32_t>> parameterEntries;
};

class ListingWriter {
public:
    // Members that class data defines. Writers that run side by side collect
    // them here instead of marking the shared model, which is marked once
    // they are done.
    struct Definitions {
        std::vector<uint32_t> fields;
        std::vector<uint32_t> methods;
    };

    // Writers that share a file share its budget; without one, a writer has
    // a budget of its own sized by the file.
    ListingWriter(const DexBytes& file, DexModel& model, Definitions* definitions = nullptr,
                  WorkBudget* budget = nullptr);

    // Appends the whole listing of classes[classIndex] to out.
    void WriteClass(uint32_t classIndex, std::string& out);

    // Hands the text written so far to sink whenever it outgrows threshold
    // bytes, between members, so that one huge class never needs all of its
    // listing in memory at once.
    void setSpill(std::function<void(std::string&)> sink, size_t threshold)
    {
        spill = std::move(sink);
        spillThreshold = threshold;
    }

    const ListingStats& stats() const { return totals; }
    const std::array<uint64_t, 256>& opcodeCounts() const { return translator.opcodeCounts(); }

    // Pieces of a listing, used by WriteClass and reachable for tests.
    void WriteAnnotationSet(uint32_t offset, std::string& out);
    // Reads one value whose type byte the caller has read; false when the
    // value is damaged, after its "bad data" line has been written.
    bool WriteEncodedValue(ByteReader& at, uint8_t typeByte, std::string& out, int depth = 0);
    // Names the parameters and "this" of a method with code, over registers
    // that hold their plain names, and writes its parameter list.
    void NameRegisters(const CodeItemHead& code, uint32_t accessFlags, uint32_t methodIndex, std::string& out);
    const RegisterTable& registers() const { return regs; }

    static constexpr int kMaxValueDepth = 32;

private:
    void ResetRegisters();
    // Counts what was written since the last count against the budget, and
    // hands the text to the spill sink when it has grown large.
    void MaybeSpill(std::string& out)
    {
        Account(out);
        if (spill && out.size() >= spillThreshold) {
            spill(out);
            accounted = out.size();
        }
    }
    void Account(const std::string& out)
    {
        if (out.size() > accounted)
            budget->Spend(int64_t(out.size() - accounted));
        accounted = out.size();
    }
    bool OutOfBudget(size_t offset, std::string& out);
    // Counts what was written and tells whether the budget is gone, for loops
    // that can repeat one long text many times.
    bool Overspent(const std::string& out)
    {
        Account(out);
        return budget->Exhausted();
    }
    void MarkFieldDefined(uint32_t field);
    void MarkMethodDefined(uint32_t method);
    void BadData(const char* what, uint64_t offset, std::string& out);
    void AppendString(uint32_t index, std::string& out);
    void AppendTypeName(uint32_t index, std::string& out);
    void AppendInterfaces(uint32_t offset, std::string& out);
    bool ReadAnnotationsDirectory(uint32_t offset, AnnotationsDirectory& dir, std::string& out);
    void WriteFields(ClassDataInfo& data, uint32_t count, bool isStatic, uint32_t staticValuesOff,
                     const AnnotationsDirectory* dir, std::string& out);
    void WriteMethods(ClassDataInfo& data, uint32_t count, bool direct, uint32_t classIndex,
                      const AnnotationsDirectory* dir, std::string& out);
    void WriteMethod(uint32_t methodIndex, uint32_t accessFlags, uint32_t codeOff, size_t entryAt, uint32_t classIndex,
                     const AnnotationsDirectory* dir, std::string& out);
    void WriteAnnotationElements(ByteReader& at, uint32_t count, const char* indent, std::string& out, int depth,
                                 bool* ok);

    DexBytes file;
    DexModel& model;
    Definitions* definitions;
    WorkBudget ownBudget;
    WorkBudget* budget;
    size_t accounted = 0;
    RegisterTable regs;
    ListingStats totals;
    MethodTranslator translator;
    std::function<void(std::string&)> spill;
    size_t spillThreshold = 0;
};

} // namespace corvane
