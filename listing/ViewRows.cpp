#include "listing/ViewRows.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace corvane {

namespace {

// The rows that one definition (a class line, a field, a method) heads, up
// to the next; a method's body between its braces.
struct Part {
    Target defined;
    uint32_t first = 0;
    uint32_t last = 0;      // one past the part's last row
    bool hasBody = false;
    uint32_t open = 0;      // the body's opening brace
    uint32_t close = 0;     // and its closing one
};

std::vector<Part> partsOf(const ClassRows& rows)
{
    std::vector<Part> parts;
    parts.reserve(rows.definitions.size());
    for (size_t k = 0; k < rows.definitions.size(); ++k) {
        Part part;
        part.defined = rows.definitions[k].target;
        part.first = rows.definitions[k].row;
        part.last = k + 1 < rows.definitions.size() ? rows.definitions[k + 1].row : uint32_t(rows.rowCount());
        if (part.first >= part.last || part.last > rows.rowCount())
            continue;
        if (part.defined.kind == TargetKind::Method) {
            for (uint32_t r = part.first; r < part.last; ++r) {
                if (rows.role(r) != RowRole::MethodBrace)
                    continue;
                if (!part.hasBody)
                    part.open = r;
                part.close = r;
                part.hasBody = true;
            }
            part.hasBody = part.hasBody && part.open < part.close;
        }
        parts.push_back(part);
    }
    return parts;
}

// A row of structure (a case label, an else, a loop's head) may name the
// address of the instruction whose jump it writes, but shows none.
bool showsInstruction(const ClassRows& rows, uint32_t row)
{
    return rows.address(row) != kNoCodeAddress && rows.role(row) != RowRole::Structure;
}

uint64_t keyOf(Target target) { return uint64_t(target.kind) << 32 | target.index; }

// The rows of one body that show an instruction, by its code address.
class AddressIndex {
public:
    AddressIndex(const ClassRows& rows, const Part& part) : rows(rows)
    {
        for (uint32_t r = part.open + 1; r < part.close; ++r) {
            if (showsInstruction(rows, r))
                entries.push_back({rows.address(r), r});
        }
        std::sort(entries.begin(), entries.end());
    }

    // The row that shows address in the role given; else the statement (or
    // damage) there; else any row there. Nothing when no row shows it.
    std::optional<uint32_t> Find(uint32_t address, RowRole role) const
    {
        const auto [from, to] = std::equal_range(entries.begin(), entries.end(), std::make_pair(address, 0u),
                                                 [](const auto& a, const auto& b) { return a.first < b.first; });
        if (from == to)
            return std::nullopt;
        std::optional<uint32_t> statement;
        for (auto at = from; at != to; ++at) {
            const RowRole there = rows.role(at->second);
            if (there == role)
                return at->second;
            if (!statement && (there == RowRole::Statement || there == RowRole::Damage))
                statement = at->second;
        }
        return statement ? statement : std::optional<uint32_t>(from->second);
    }

private:
    const ClassRows& rows;
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // (address, row), in order
};

// Row by row of a part without a body to match, or of the rows before or
// after a body: the same distance from a part's start, kept inside [first, last].
uint32_t sameDistance(uint32_t row, uint32_t from, uint32_t to, uint32_t toLast)
{
    return std::min(to + (row - from), toLast);
}

// The rows of a body that begin a try block, and those that catch each
// type, in order: rows that show no instruction, matched by their order.
struct BlockRows {
    std::vector<uint32_t> tries;
    std::unordered_map<uint32_t, std::vector<uint32_t>> catches;  // by caught type
};

BlockRows blockRowsOf(const ClassRows& rows, const Part& part)
{
    BlockRows found;
    for (uint32_t r = part.open + 1; r < part.close; ++r) {
        if (rows.role(r) == RowRole::TryStart)
            found.tries.push_back(r);
    }
    for (const RowTargetEntry& caught : rows.catches) {
        if (caught.row > part.open && caught.row < part.close && rows.role(caught.row) == RowRole::Catch)
            found.catches[caught.target.index].push_back(caught.row);
    }
    return found;
}

void matchInOrder(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to,
                  std::unordered_map<uint32_t, uint32_t>& matched)
{
    for (size_t k = 0; k < from.size() && k < to.size(); ++k)
        matched.emplace(from[k], to[k]);
}

void matchBody(const ClassRows& from, const Part& fromPart, const ClassRows& to, const Part& toPart,
               std::vector<uint32_t>& map)
{
    const AddressIndex index(to, toPart);
    std::unordered_map<uint32_t, uint32_t> blocks;
    const BlockRows fromBlocks = blockRowsOf(from, fromPart);
    const BlockRows toBlocks = blockRowsOf(to, toPart);
    matchInOrder(fromBlocks.tries, toBlocks.tries, blocks);
    for (const auto& [type, rows] : fromBlocks.catches) {
        if (const auto other = toBlocks.catches.find(type); other != toBlocks.catches.end())
            matchInOrder(rows, other->second, blocks);
    }
    // From the bottom up: a row that shows no instruction of its own stands
    // for the next one that matches, and the closing brace ends them all.
    uint32_t next = toPart.close;
    for (uint32_t r = fromPart.close - 1; r > fromPart.open; --r) {
        std::optional<uint32_t> found;
        if (showsInstruction(from, r))
            found = index.Find(from.address(r), from.role(r));
        if (const auto block = blocks.find(r); !found && block != blocks.end())
            found = block->second;
        if (found)
            next = *found;
        map[r] = next;
    }
}

void matchPart(const ClassRows& from, const Part& fromPart, const ClassRows& to, const Part& toPart,
               std::vector<uint32_t>& map)
{
    if (!fromPart.hasBody || !toPart.hasBody) {
        for (uint32_t r = fromPart.first; r < fromPart.last; ++r)
            map[r] = sameDistance(r, fromPart.first, toPart.first, toPart.last - 1);
        return;
    }
    for (uint32_t r = fromPart.first; r <= fromPart.open; ++r)
        map[r] = sameDistance(r, fromPart.first, toPart.first, toPart.open);
    matchBody(from, fromPart, to, toPart, map);
    for (uint32_t r = fromPart.close; r < fromPart.last; ++r)
        map[r] = sameDistance(r, fromPart.close, toPart.close, toPart.last - 1);
}

// For every row of from, the row of to that shows the same.
std::vector<uint32_t> match(const ClassRows& from, const ClassRows& to)
{
    const uint32_t count = uint32_t(from.rowCount());
    std::vector<uint32_t> map(count);
    if (to.rowCount() == 0) {
        return {};
    }
    const uint32_t toLast = uint32_t(to.rowCount()) - 1;
    for (uint32_t r = 0; r < count; ++r)
        map[r] = std::min(r, toLast);  // the rows before the first definition, and any left unmatched
    const std::vector<Part> fromParts = partsOf(from);
    const std::vector<Part> toParts = partsOf(to);
    std::unordered_map<uint64_t, size_t> toByTarget;
    for (size_t k = toParts.size(); k-- > 0;)
        toByTarget[keyOf(toParts[k].defined)] = k;  // the first of a target defined twice
    for (size_t k = 0; k < fromParts.size(); ++k) {
        const Part& part = fromParts[k];
        const Part* other = k < toParts.size() && toParts[k].defined == part.defined ? &toParts[k] : nullptr;
        if (!other) {
            const auto found = toByTarget.find(keyOf(part.defined));
            if (found == toByTarget.end())
                continue;
            other = &toParts[found->second];
        }
        matchPart(from, part, to, *other, map);
    }
    return map;
}

} // namespace

ViewRows::ViewRows(const ClassRows& fileRows, const ClassRows& shownRows)
    : fileToShown(match(fileRows, shownRows))
    , shownToFile(match(shownRows, fileRows))
{
}

uint32_t ViewRows::Look(const std::vector<uint32_t>& map, uint32_t row)
{
    if (map.empty())
        return row;
    return map[std::min<size_t>(row, map.size() - 1)];
}

} // namespace corvane
