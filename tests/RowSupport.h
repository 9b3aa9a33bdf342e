// The rows the writer records for a class, held against the class's text:
// for the tests and the fuzzer, which may read the text to check them.
#pragma once

#include "CheckSupport.h"
#include "base/ListingFormat.h"
#include "base/TextFormat.h"
#include "listing/ClassRendering.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

CORVANE_CHECK_UNGUIDED inline std::vector<std::string_view> linesOf(const std::string& text)
{
    std::vector<std::string_view> lines;
    lines.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t start = 0;
    for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1)
        lines.emplace_back(text.data() + start, feed - start);
    lines.emplace_back(text.data() + start, text.size() - start);
    for (std::string_view& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    }
    return lines;
}

CORVANE_CHECK_UNGUIDED inline std::string labelName(uint32_t address)
{
    std::string name = "_";
    corvane::AppendSignedHex(name, 2 * int64_t(address));
    return name;
}

CORVANE_CHECK_UNGUIDED inline bool startsWith(std::string_view text, std::string_view prefix)
{
    // The first byte settles most lines, before the rest is compared.
    return text.size() >= prefix.size() && (prefix.empty() || text.front() == prefix.front())
        && text.compare(0, prefix.size(), prefix) == 0;
}

// What is wrong with the role of one row, given its line; empty when nothing is.
CORVANE_CHECK_UNGUIDED inline std::string roleDisagreement(const corvane::RowFacts& facts, std::string_view line)
{
    using corvane::RowRole;
    const bool classLine = startsWith(line, corvane::kClassMarker);
    const bool methodHead = startsWith(line, corvane::kMethodMarker);
    const bool classBrace = startsWith(line, corvane::kClassStartMarker) || startsWith(line, corvane::kClassEndMarker);
    if (classLine != (facts.role == RowRole::ClassLine) || methodHead != (facts.role == RowRole::MethodHead)
        || classBrace != (facts.role == RowRole::ClassBrace))
        return "a marker line and its role disagree";
    const std::string_view trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    const bool sectionTitle = trimmed == "//    Static fields" || trimmed == "//   Instance fields"
        || trimmed == "//    Direct methods" || trimmed == "//    Virtual methods";
    // Only the writer puts these lines there: no file text can make them. A
    // value nested in annotations also ends in empty lines of its own.
    const bool valueLine = facts.role == RowRole::Annotation || facts.role == RowRole::Field;
    if ((facts.role == RowRole::Blank && !line.empty()) || (line.empty() && facts.role != RowRole::Blank && !valueLine)
        || (sectionTitle && facts.role != RowRole::Section))
        return "a blank line or a section title has another role";
    if (line.size() > 6 && startsWith(line, "    _") && line.back() == ':' && line.find(' ', 4) == std::string_view::npos
        && facts.role != RowRole::Label)
        return "a label line has another role";
    switch (facts.role) {
    case RowRole::Blank:
        return line.empty() ? "" : "a blank row holds text";
    case RowRole::Section:
        return sectionTitle ? "" : "a section row holds no section title";
    case RowRole::Label:
        return line == "    " + labelName(facts.address) + ":" ? "" : "a label row names another address";
    case RowRole::Statement:
    case RowRole::Local:
        return facts.address != corvane::kNoCodeAddress ? "" : "a row of code has no address";
    case RowRole::Damage:
        return line.find(corvane::kBadDataWords) != std::string_view::npos ? "" : "a damage row tells no damage";
    default:
        return {};
    }
}

// Whether the writer stopped a listing early because its file asked for more
// work than its size allows: written with the rest of its file, a class can
// be cut short where written alone it is not.
CORVANE_CHECK_UNGUIDED inline bool CutShort(const std::string& listing)
{
    return listing.find("listing cut short") != std::string::npos;
}

// What is wrong with the rows of rendered; empty when they agree with its text.
CORVANE_CHECK_UNGUIDED inline std::string RowsDisagreement(const corvane::RenderedClass& rendered)
{
    const std::vector<std::string_view> lines = linesOf(rendered.text);
    const corvane::ClassRows& rows = rendered.rows;
    if (rows.rowCount() != lines.size())
        return "rows " + std::to_string(rows.rowCount()) + ", lines " + std::to_string(lines.size());
    for (size_t r = 0; r < lines.size(); ++r) {
        if (const std::string wrong = roleDisagreement(rows.rows[r], lines[r]); !wrong.empty())
            return "row " + std::to_string(r) + ": " + wrong;
    }
    uint32_t lastRow = 0;
    for (const corvane::LabelMention& label : rows.labels) {
        if (label.row >= lines.size() || label.row < lastRow)
            return "a label name stands outside the rows or out of order";
        lastRow = label.row;
        const std::string_view line = lines[label.row];
        if (label.column + uint64_t(label.length) > line.size() || line[label.column] != '_')
            return "row " + std::to_string(label.row) + ": a label name stands elsewhere";
        if (label.target != corvane::kNoCodeAddress
            && line.substr(label.column, label.length) != labelName(label.target))
            return "row " + std::to_string(label.row) + ": a label names another address";
        if (label.definition && rows.role(label.row) != corvane::RowRole::Label)
            return "row " + std::to_string(label.row) + ": a label defined off its row";
    }
    for (const auto* targets : {&rows.uses, &rows.definitions, &rows.catches, &rows.mentions}) {
        for (const corvane::RowTargetEntry& entry : *targets) {
            if (entry.row >= lines.size())
                return "a reference stands outside the rows";
        }
    }
    return {};
}

} // namespace testsupport
