// Two texts' lines aligned for a side-by-side view: the lines both hold, in
// order, stand beside each other, and what only one side holds stands
// against a gap (a changed line is a removed line and an added one, which
// PairReplacedLines then sets beside each other).
// Lines are matched as given; callers pass them as they want them compared.
#pragma once

#include <string_view>
#include <vector>

namespace corvane {

struct AlignedRow {
    int left = -1;   // a line of the first text, or -1 for a gap
    int right = -1;  // a line of the second text, or -1
    bool changed = false;  // two lines that differ, set beside each other
    bool same() const { return left >= 0 && right >= 0 && !changed; }
};

// With more differences than this the texts are set side by side line by
// line: the alignment's work grows with their product.
inline constexpr int kMostDifferences = 2000;

std::vector<AlignedRow> AlignLines(const std::vector<std::string_view>& left,
                                   const std::vector<std::string_view>& right);

// The same rows with every run of lines that only the first text holds set
// beside the run that only the second holds between the same two common
// lines, line by line, as a changed line beside the line that replaced it;
// what one run has more stands against gaps after them.
std::vector<AlignedRow> PairReplacedLines(const std::vector<AlignedRow>& aligned);

} // namespace corvane
