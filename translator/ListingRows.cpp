/*
 * Answers lookups on a finished class listing by binary search in lists that must be in row order.
 * The nearest definition at or above a row bounds a half-open span, and labels and addresses are
 * searched only inside it, because code addresses start again in each method.
 */
#include "translator/ListingRows.h"

#include <algorithm>

namespace corvane {

namespace {

// The last entry at or before row, in a list in row order.
template <typename Entries> auto lastAtOrBefore(const Entries& entries, uint32_t row)
{
    // The entry before the first one past row: with entries at 2, 5 and 9, row 7 gives 5 and row 1
    // gives end().
    const auto after = std::upper_bound(entries.begin(), entries.end(), row,
                                        [](uint32_t r, const auto& entry) { return r < entry.row; });
    return after == entries.begin() ? entries.end() : std::prev(after);
}

} // namespace

std::optional<uint32_t> ClassRows::MethodAt(uint32_t row) const
{
    const auto defined = lastAtOrBefore(definitions, row);
    // A row whose nearest definition is a field or the class line lies in no method.
    if (defined == definitions.end() || defined->target.kind != TargetKind::Method)
        return std::nullopt;
    return defined->target.index;
}

std::pair<uint32_t, uint32_t> ClassRows::MethodRows(uint32_t row) const
{
    const auto defined = lastAtOrBefore(definitions, row);
    const uint32_t first = defined == definitions.end() ? 0 : defined->row;
    const auto next = defined == definitions.end() ? definitions.begin() : std::next(defined);
    // With definitions at 0, 4 and 10, row 6 gives [4, 10); the last definition runs to the end of
    // the listing.
    const uint32_t last = next == definitions.end() ? uint32_t(rows.size()) : next->row;
    return {first, last};
}

std::optional<uint32_t> ClassRows::LabelRowFor(uint32_t row) const
{
    const auto byRow = [](const LabelMention& mention, uint32_t r) { return mention.row < r; };
    auto jump = std::lower_bound(labels.begin(), labels.end(), row, byRow);
    // Steps over labels defined on this row to reach its first jump.
    while (jump != labels.end() && jump->row == row && jump->definition)
        ++jump;
    if (jump == labels.end() || jump->row != row)
        return std::nullopt;
    const auto [first, last] = MethodRows(row);
    for (auto at = std::lower_bound(labels.begin(), labels.end(), first, byRow); at != labels.end() && at->row < last;
         ++at) {
        if (at->definition && at->target == jump->target)
            return at->row;
    }
    return std::nullopt;
}

std::optional<uint32_t> ClassRows::RowOfAddress(uint32_t methodHeadRow, uint32_t address) const
{
    const auto [first, last] = MethodRows(methodHeadRow);
    for (uint32_t r = first; r < last && r < rows.size(); ++r) {
        // Other rows can carry the same address, such as a label's, so the role is checked too.
        if ((rows[r].role == RowRole::Statement || rows[r].role == RowRole::Damage) && rows[r].address == address)
            return r;
    }
    return std::nullopt;
}

} // namespace corvane
