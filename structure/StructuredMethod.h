// The structured body of one method: its statements as the translator writes
// them (same text, names and extra comments), arranged in blocks, loops,
// conditions, switches and try blocks by the region tree, checked against the
// code's graph before it is written. A method whose code cannot be graphed,
// or whose structure does not check, is written as the plain listing writes
// it. Each row written says what it is and which instruction it shows, as a
// plain listing's rows do, so that rows still lead to definitions and bytecode.
#pragma once

#include "base/ByteReader.h"
#include "dex/CodeItem.h"
#include "dex/Names.h"
#include "structure/ControlFlow.h"
#include "structure/RegionTree.h"
#include "translator/ListingRows.h"
#include "translator/MethodTranslator.h"
#include "translator/RowRecorder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// One method's structured body on its own, as a window shows it.
struct StructuredBody {
    std::string text;
    std::vector<RowFacts> rows;  // one per row of text
    TranslationResult translation;
    bool structured = false;     // false when the plain body stands
};

class StructuredMethodWriter {
public:
    // Uses the translator for the statements; it records into no recorder
    // while this writer uses it, and into recorder (when given) afterwards.
    StructuredMethodWriter(ByteView file, const Names& names, MethodTranslator& translator,
                           RowRecorder* restoreRecorder = nullptr);

    // Appends the structured body of the method to out, as
    // MethodTranslator::TranslateMethodBody appends the plain one; the rows
    // written are marked in recorder when it records rows.
    TranslationResult WriteBody(RegisterTable& registers, const CodeItemHead& code, uint32_t classIndex,
                                uint32_t methodIndex, std::string& out, RowRecorder* recorder = nullptr);

    // The same, alone, with a fact per row.
    StructuredBody RenderBody(RegisterTable& registers, const CodeItemHead& code, uint32_t classIndex,
                              uint32_t methodIndex);

    const StructureReport& report() const { return totals; }

private:
    // What a recorder is told of each row written, beyond its facts.
    struct RowEvent {
        uint32_t row;
        enum class Kind : uint8_t { Use, Mention, Catch, NamedValue, Local, Label, LabelDefinition } kind;
        uint32_t value;       // a target's index, a type, a value, a register, a label's address
        uint32_t extra;       // a target's kind; a local's start address; a label name's column
        uint32_t length = 0;  // a label name's
    };

    TranslationResult Write(RegisterTable& registers, const CodeItemHead& code, uint32_t classIndex,
                            uint32_t methodIndex, std::string& out, std::vector<RowFacts>* rows);
    // The plain text's rows' references, moved to the rows they stand on now.
    void CollectEvents(const std::vector<int64_t>& plainToOut, const ClassRows& plainRows,
                       const std::vector<int32_t>* shifts);
    std::string MethodLabel(uint32_t classIndex, uint32_t methodIndex) const;
    void Count(Unstructured kind, uint64_t count, uint32_t classIndex, uint32_t methodIndex);

    ByteView file;
    const Names& names;
    MethodTranslator& translator;
    RowRecorder* restoreRecorder;
    std::string scratch;
    std::vector<TranslatedInstruction> instructions;
    std::string ifNames;  // the names the ifs compare, where the instructions say
    ControlFlowGraph graph;       // of the method being written, its memory kept for the next
    std::vector<uint8_t> bare;    // per block: whether it writes nothing but its jump
    std::vector<uint8_t> labeled; // per block: whether its label is written
    RowRecorder plainRecorder;  // the plain text's rows, while rows are asked for
    std::vector<RowEvent> events;
    StructureReport totals;
};

} // namespace corvane
