// listing/: class listings: writing them (one text file per class, on all
// cores), the folder they go to, reading them back, and searching them.
//
// The writer of one class's listing: header comment, class line, annotation
// blocks, fields, and methods with their bodies. The text is appended to a
// byte buffer; names and strings are the file's bytes, unchanged. Damage
// inside a class becomes a "bad data" mark and the listing goes on. Writing
// never changes the model: a class written twice reads the same.
#pragma once

#include "base/ByteReader.h"
#include "base/WorkBudget.h"
#include "dex/ClassDataReader.h"
#include "dex/CodeItem.h"
#include "dex/DexModel.h"
#include "listing/AnnotationWriter.h"
#include "listing/ListingContext.h"
#include "structure/StructureReport.h"
#include "translator/MethodTranslator.h"
#include "translator/RowRecorder.h"
#include "translator/RegisterTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct AnnotationsDirectory;
class StructuredMethodWriter;

// Which field and method ids the written classes define: an id is defined
// when a class's data lists it, so its class is in this file.
struct MemberDefinitions {
    std::vector<bool> fields;
    std::vector<bool> methods;

    void Resize(const DexModel& model)
    {
        fields.assign(model.fields.size(), false);
        methods.assign(model.methods.size(), false);
    }
    MemberDefinitions& operator|=(const MemberDefinitions& other);
};

// Whether method bodies are written as the translator writes them, label by
// label, or arranged in blocks, loops, conditions, switches and try blocks.
enum class MethodBodies { Plain, Structured };

class ListingWriter {
public:
    // Writers that share a file share its budget; without one, a writer has
    // a budget of its own sized by the file. Names are asked for every name
    // written; without them, the file's own stand.
    ListingWriter(ByteView file, const Names& names, WorkBudget* budget = nullptr);
    ListingWriter(ByteView file, const DexModel& model, WorkBudget* budget = nullptr);
    // The translator records into this writer's recorder: a writer stays where it was made.
    ~ListingWriter();
    ListingWriter(const ListingWriter&) = delete;
    ListingWriter& operator=(const ListingWriter&) = delete;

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

    // From now on, method bodies are written in the given way.
    void WriteBodies(MethodBodies bodies);
    // What structuring made of the methods written so far; empty while bodies are plain.
    StructureReport structureReport() const;

    // From now on, what each class refers to and defines is recorded, row by
    // row. Real files hold about one reference per 24 bytes.
    void RecordReferences() { references.SwitchOn(context.file.size / 24); }
    // Records only the rows where the class and its members are defined.
    void RecordDefinitions() { references.SwitchOnDefinitions(context.file.size / 192); }
    // Records everything of each class, row by row; TakeRows hands over the
    // rows of the class last written.
    void RecordRows() { references.SwitchOnRows(); }
    ClassRows TakeRows() { return references.TakeRows(); }
    const RowRecorder& recorder() const { return references; }
    // Where the references of the class last written stand in the recorder's.
    const ClassReferenceSpan& lastClassReferences() const { return lastReferences; }

    const ListingStats& stats() const { return context.stats; }
    const MemberDefinitions& definitions() const { return defined; }
    const std::array<uint64_t, 256>& opcodeCounts() const { return translator.opcodeCounts(); }

    // Pieces of a listing, used by WriteClass and reachable for tests.
    void WriteAnnotationSet(uint32_t offset, std::string& out) { annotations.WriteAnnotationSet(offset, out); }
    bool WriteEncodedValue(ByteReader& at, uint8_t typeByte, std::string& out, int depth = 0)
    {
        return annotations.WriteEncodedValue(at, typeByte, out, depth);
    }
    // Names the parameters and "this" of a method with code, over registers
    // that hold their plain names, and writes its parameter list.
    void NameRegisters(const CodeItemHead& code, uint32_t accessFlags, uint32_t methodIndex, std::string& out);
    const RegisterTable& registers() const { return regs; }

    static constexpr int kMaxValueDepth = AnnotationWriter::kMaxValueDepth;

private:
    ListingWriter(ByteView file, const Names& names, std::unique_ptr<const Names> own, WorkBudget* budget);
    void WriteClassLine(const ClassEntry& c, std::string& out);
    void AppendInterfaces(uint32_t offset, size_t lineStart, std::string& out);
    const AnnotationsDirectory* ReadDirectory(const ClassEntry& c, AnnotationsDirectory& storage, std::string& out);
    void WriteMembers(uint32_t classIndex, const AnnotationsDirectory* dir, std::string& out);
    // Each list writer returns false when the lists after it can no longer be
    // found (damaged data) or must not be written (the budget is gone).
    bool WriteFields(ClassDataReader& data, uint32_t count, bool isStatic, uint32_t staticValuesOff,
                     const AnnotationsDirectory* dir, std::string& out);
    bool WriteMethods(ClassDataReader& data, uint32_t count, bool direct, uint32_t classIndex,
                      const AnnotationsDirectory* dir, std::string& out);
    void WriteStaticValue(ByteReader& values, uint32_t k, uint32_t staticValuesOff, bool& readable,
                          uint32_t& valueCount, std::string& out);
    void WriteMethod(const EncodedMethod& entry, uint32_t classIndex, const AnnotationsDirectory* dir,
                     std::string& out);
    void WriteMethodAnnotations(const AnnotationsDirectory& dir, uint32_t methodIndex, std::string& out);
    void OpenBody(std::string& out);
    void CloseBody(std::string& out);
    void WriteSectionTitle(const char* title, std::string& out);
    // Counts the text against the budget, and hands it to the spill sink when
    // it has grown large.
    void MaybeSpill(std::string& out);

    std::unique_ptr<const Names> ownNames;
    WorkBudget ownBudget;
    ListingContext context;
    AnnotationWriter annotations;
    RegisterTable regs;
    MethodTranslator translator;
    RowRecorder references;
    std::unique_ptr<StructuredMethodWriter> structured;  // while bodies are structured
    ClassReferenceSpan lastReferences;
    MemberDefinitions defined;
    std::vector<uint32_t> methodsListed;  // the method ids the class written lists, so far
    std::function<void(std::string&)> spill;
    size_t spillThreshold = 0;
};

} // namespace corvane
