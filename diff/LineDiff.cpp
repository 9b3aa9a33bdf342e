/*
 * Aligns two lists of lines into rows of index pairs. AlignLines strips the common start and end,
 * hands what is left to alignMiddle and joins the parts in order; too many edits there make it
 * pair lines by position instead. PairReplacedLines works on the rows alone and turns runs of gaps
 * into changed pairs. Rows hold indexes and no text, so a caller needs the same two lists to show
 * them.
 */
#include "diff/LineDiff.h"

#include <algorithm>

namespace corvane {

namespace {

// Myers' shortest edit script over the middle part that differs, its end
// points traced back through the furthest reach kept for every step.
std::vector<AlignedRow> alignMiddle(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                                    int fromA, int toA, int fromB, int toB, bool& tooMany)
{
    // reach holds, at offset + k, the furthest x found on diagonal k = x - y. The offset leaves
    // room for the neighbours k - 1 and k + 1, even when both ranges are empty.
    const int n = toA - fromA, m = toB - fromB, offset = n + m + 1;
    std::vector<int> reach(size_t(2 * offset + 1), 0);
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= n + m && found < 0; ++d) {
        if (d > kMostDifferences) {
            tooMany = true;
            return {};
        }
        // What step d starts from, for diagonals -d to d: enough to trace back.
        trace.emplace_back(reach.begin() + (offset - d), reach.begin() + (offset + d + 1));
        for (int k = -d; k <= d; k += 2) {
            // Coming from k + 1 keeps x and takes a line of b; coming from k - 1 takes a line of
            // a. The further reach wins, and a tie takes the line of a.
            int x = (k == -d || (k != d && reach[size_t(offset + k - 1)] < reach[size_t(offset + k + 1)]))
                ? reach[size_t(offset + k + 1)]
                : reach[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[size_t(fromA + x)] == b[size_t(fromB + y)]) {
                ++x;
                ++y;
            }
            reach[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    // Rows are collected from the end backwards. For a = A, B and b = B, C the walk from (2, 2)
    // yields {-1, 1}, {1, 0}, {0, -1}, and the reversal puts them in text order.
    std::vector<AlignedRow> rows;
    int x = n, y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& before = trace[size_t(d)];
        const auto at = [&](int diagonal) { return before[size_t(diagonal + d)]; };
        const int k = x - y;
        // This must make the same choice as the forward search, on the reach as it stood before
        // step d, or the walk leaves the path that was found.
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const int previousK = down ? k + 1 : k - 1;
        const int previousX = at(previousK);
        const int previousY = previousX - previousK;
        while (x > previousX && y > previousY)
            rows.push_back({fromA + --x, fromB + --y});
        if (down)
            rows.push_back({-1, fromB + --y});
        else
            rows.push_back({fromA + --x, -1});
    }
    while (x > 0 && y > 0)
        rows.push_back({fromA + --x, fromB + --y});
    std::reverse(rows.begin(), rows.end());
    return rows;
}

} // namespace

std::vector<AlignedRow> AlignLines(const std::vector<std::string_view>& left,
                                   const std::vector<std::string_view>& right)
{
    const int n = int(left.size()), m = int(right.size());
    int prefix = 0;
    while (prefix < n && prefix < m && left[size_t(prefix)] == right[size_t(prefix)])
        ++prefix;
    int suffix = 0;
    // The bounds keep a line from counting in both prefix and suffix: with A against A, A the
    // prefix takes the only left line and the suffix stays 0.
    while (suffix < n - prefix && suffix < m - prefix && left[size_t(n - 1 - suffix)] == right[size_t(m - 1 - suffix)])
        ++suffix;
    std::vector<AlignedRow> rows;
    rows.reserve(size_t(std::max(n, m)));
    for (int k = 0; k < prefix; ++k)
        rows.push_back({k, k});
    bool tooMany = false;
    std::vector<AlignedRow> middle = alignMiddle(left, right, prefix, n - suffix, prefix, m - suffix, tooMany);
    if (tooMany) {  // side by side, line by line
        middle.clear();
        for (int k = 0; k < std::max(n - suffix - prefix, m - suffix - prefix); ++k) {
            // With prefix 1 and middles ending at 3 and 5, the rows are {1, 1}, {2, 2}, {-1, 3},
            // {-1, 4}. Pairs that happen to be equal stay unmarked and count as common lines.
            AlignedRow row{prefix + k < n - suffix ? prefix + k : -1, prefix + k < m - suffix ? prefix + k : -1};
            row.changed = row.left >= 0 && row.right >= 0 && left[size_t(row.left)] != right[size_t(row.right)];
            middle.push_back(row);
        }
    }
    rows.insert(rows.end(), middle.begin(), middle.end());
    for (int k = suffix; k > 0; --k)
        rows.push_back({n - k, m - k});
    return rows;
}

std::vector<AlignedRow> PairReplacedLines(const std::vector<AlignedRow>& aligned)
{
    std::vector<AlignedRow> paired;
    paired.reserve(aligned.size());
    for (size_t at = 0; at < aligned.size();) {
        if (aligned[at].same()) {
            paired.push_back(aligned[at++]);
            continue;
        }
        // The run up to the next common line: its lines of each side, in order.
        std::vector<int> lines[2];
        for (; at < aligned.size() && !aligned[at].same(); ++at) {
            if (aligned[at].left >= 0)
                lines[0].push_back(aligned[at].left);
            if (aligned[at].right >= 0)
                lines[1].push_back(aligned[at].right);
        }
        for (size_t k = 0; k < std::max(lines[0].size(), lines[1].size()); ++k) {
            AlignedRow row{k < lines[0].size() ? lines[0][k] : -1, k < lines[1].size() ? lines[1][k] : -1};
            row.changed = row.left >= 0 && row.right >= 0;
            paired.push_back(row);
        }
    }
    return paired;
}

} // namespace corvane
