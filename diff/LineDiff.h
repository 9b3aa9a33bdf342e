// Two texts' lines aligned for a side-by-side view: the lines both hold, in
// order, stand beside each other, and what only one side holds stands
// against a gap (a changed line is a removed line beside an added one).
// Lines are matched as given; callers pass them as they want them compared.
#pragma once

#include <string_view>
#include <vector>

namespace corvane {

struct AlignedRow {
    int left = -1;   // a line of the first text, or -1 for a gap
    int right = -1;  // a line of the second text, or -1
    bool same() const { return left >= 0 && right >= 0; }
};

// With more differences than this the texts are set side by side line by
// line: the alignment's work grows with their product.
inline constexpr int kMostDifferences = 2000;

std::vector<AlignedRow> AlignLines(const std::vector<std::string_view>& left,
                                   const std::vector<std::string_view>& right);

} // namespace corvane
