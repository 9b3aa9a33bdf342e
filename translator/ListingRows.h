// What each row of one class listing is, as the writer knows it while it
// writes the row: its role, the code address of the instruction it shows,
// where label names stand in it, what it refers to and what it defines.
// Views, the comparison and whatever is anchored to code (a comment, a
// bytecode row) take structure from here, never from the listing's text.
#pragma once

#include "dex/References.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

enum class RowRole : uint8_t {
    Text,             // nothing of its own: the continuation of the row before
    Blank,            // an empty line between parts
    SourceFile,       // "/* Original source file: ... */"
    ClassLine,        // the class line with its superclass and interfaces
    ClassBrace,       // the class's opening and closing brace
    Annotation,       // an annotation block, or the line that introduces a field's
    Section,          // the title of the static or instance fields, the direct or virtual methods
    Field,            // a field, with its initial value
    ConstructorNote,  // the line that says a constructor follows
    MethodHead,       // a method's head
    MethodBrace,      // the braces around a method's body
    Label,            // "_<hex>:", where jumps land
    TryStart,         // "try {"
    TryEnd,           // the brace that ends a try block
    Catch,            // a catch clause: its head, its jump to the handler, its brace
    Local,            // a local variable begins or comes back
    Statement,        // an instruction's statement, on one or more rows
    Damage,           // a "bad data" line
    Structure,        // in a structured body: a loop's head, a brace, an else, a case label, a break that no instruction makes
};

inline constexpr uint32_t kNoCodeAddress = ~0u;

// A label name where the label stands, or where a jump leads to it.
enum class LabelMentionKind : uint8_t { Jump, Definition };

struct RowFacts {
    RowRole role = RowRole::Text;
    uint32_t address = kNoCodeAddress;  // in code units: the instruction a label, local or statement row stands at
};

// A label name written on a row: the label row that defines it, or a jump
// (goto, if, switch case, catch) that leads there. column and length are
// the name's bytes in the row's line of the listing file.
struct LabelMention {
    uint32_t row = 0;
    uint32_t target = 0;  // code address, in code units
    uint32_t column = 0;
    uint32_t length = 0;
    bool definition = false;
};

// Where a local variable's name is given: the row that starts it, the
// register and the code address it starts at, which together say which
// local a name belongs to.
struct LocalMention {
    uint32_t row = 0;
    uint32_t reg = 0;
    uint32_t start = 0;
};

// A target named or defined on a row.
struct RowTargetEntry {
    uint32_t row = 0;
    Target target;
};

struct ClassRows {
    std::vector<RowFacts> rows;         // one per row of the listing
    std::vector<LabelMention> labels;   // in row order
    std::vector<RowTargetEntry> uses;         // in row order
    std::vector<RowTargetEntry> definitions;  // the class line, fields and methods, in row order
    std::vector<RowTargetEntry> catches;      // the types catch clauses catch, in row order
    std::vector<RowTargetEntry> mentions;     // classes and members named where nothing uses them, in row order
    std::vector<LocalMention> locals;         // the rows that start a local, in row order

    size_t rowCount() const { return rows.size(); }
    RowRole role(uint32_t row) const { return row < rows.size() ? rows[row].role : RowRole::Text; }
    uint32_t address(uint32_t row) const { return row < rows.size() ? rows[row].address : kNoCodeAddress; }

    // The method whose head or body holds the row, as a method id.
    std::optional<uint32_t> MethodAt(uint32_t row) const;
    // The row of the label that the jump on row leads to, in the same method;
    // nothing when the row makes no jump or its label is not there.
    std::optional<uint32_t> LabelRowFor(uint32_t row) const;
    // The first row, in the method whose head is at headRow or after it, that
    // shows the instruction at address, or the damage that stops the code
    // there; nothing when none does.
    std::optional<uint32_t> RowOfAddress(uint32_t methodHeadRow, uint32_t address) const;
    // The rows between method heads (the method's head, body and the blank
    // line after it): [first, last) of the method that holds row.
    std::pair<uint32_t, uint32_t> MethodRows(uint32_t row) const;
};

} // namespace corvane
