// What the translator knows about the method it is writing: where its code
// and text are, how deep its try blocks nest, where its debug information
// stands. The driver, the try-block and debug-info writers and the
// statement writer all work on one of these.
#pragma once

#include "base/ByteReader.h"
#include "bytecode/CodeUnits.h"
#include "dex/CodeItem.h"
#include "translator/RegisterTable.h"
#include "translator/RowRecorder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

struct TranslationResult {
    uint64_t instructions = 0;
    uint64_t damaged = 0;
};

struct MethodState {
    // Statements of a method body stand two levels deep: inside the class and
    // inside the method.
    static constexpr int kBaseLevel = 2;

    MethodState(RegisterTable& regs, const CodeItemHead& code, uint32_t classIndex, uint32_t methodIndex,
                std::string& out, CodeUnits units, RowRecorder* recorder)
        : regs(regs), code(code), classIndex(classIndex), methodIndex(methodIndex), out(out), units(units),
          recorder(recorder), bodyStart(out.size()) {}

    RegisterTable& regs;
    const CodeItemHead& code;
    uint32_t classIndex;
    uint32_t methodIndex;
    std::string& out;
    CodeUnits units;
    RowRecorder* recorder;  // what each row is and names; none when nothing is recorded
    int level = kBaseLevel;
    TryItems tries;
    bool debugActive = false;
    size_t debugCursor = 0;
    size_t debugLimit = 0;  // the cursor may not pass this: debug info is short next to its code
    uint32_t debugAddress = 0;
    size_t bodyStart;      // where this method's text begins in out
    size_t outputCap = 0;  // most text this method may add
    TranslationResult result;

    bool OverOutputCap() const { return out.size() - bodyStart > outputCap; }

    // The rows from here on have this role, until the next mark.
    void Mark(RowRole role, uint32_t address = kNoCodeAddress)
    {
        if (recorder)
            recorder->Mark(role, out.size(), address);
    }
    // The catch clause on the line that starts at lineStart catches type.
    void RecordCatch(uint32_t type, size_t lineStart)
    {
        if (recorder)
            recorder->Catch(type, lineStart);
    }
    // A label name was written from at on: a jump to target, or target's own label.
    void MentionLabel(uint32_t target, size_t at, LabelMentionKind kind)
    {
        if (recorder)
            recorder->MentionLabel(target, at, out.size() - at, kind);
    }

    // Counts the damage and writes it on a line of its own at the current
    // depth; damage in the code stands at the address where the code stops.
    void BadLine(std::string_view what, uint64_t fileOffset, uint32_t address = kNoCodeAddress);
};

} // namespace corvane
