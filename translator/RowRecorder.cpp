/*
 * Turns text offsets noted during writing into row numbers and keeps the results class by class. A
 * recorder is switched on first; StartClass then resets the row count, entries gather in pending,
 * and Settle files each under its row by counting the line feeds before it. Settle must run before
 * the text is emptied, and FinishClass settles the rest and returns the class's span.
 * ListingReferences joins what several recorders took down and finds a class's entries by its part
 * number and span.
 */
#include "translator/RowRecorder.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

namespace {

// Every listing byte passes through here once, so line feeds are counted 16
// bytes at a time, in byte counters that are summed before they can overflow.
uint32_t linesIn(const std::string& text, size_t from, size_t to)
{
    // Needs from <= to, both inside the text.
    const char* p = text.data() + from;
    const char* end = text.data() + to;
    uint64_t lines = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i counters = _mm_setzero_si128();
        // A byte counter grows by at most 1 a step, so 255 steps cannot overflow it; a 256th could
        // wrap it to 0.
        for (int k = 0; k < 255 && end - p >= 16; ++k, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // A matching byte compares as 0xFF, which is -1, so subtracting it adds 1.
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, feed));
        }
        // Adds the 16 counters up into two 64-bit halves, which the next line joins.
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        lines += uint64_t(_mm_cvtsi128_si64(sums)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    // Counts the tail of fewer than 16 bytes, or the whole stretch where SSE2 is not available.
    return uint32_t(lines + uint64_t(std::count(p, end, '\n')));
}

} // namespace

void RowRecorder::SwitchOn(size_t expectedUses)
{
    on = true;
    taken->uses.reserve(expectedUses);
    // Room for one definition to eight uses: 80000 expected uses reserve 10000 definitions. The
    // vectors still grow past that when needed.
    taken->definitions.reserve(expectedUses / 8);
}

void RowRecorder::SwitchOnDefinitions(size_t expectedDefinitions)
{
    on = true;
    usesToo = false;
    taken->definitions.reserve(expectedDefinitions);
}

void RowRecorder::SwitchOnRows()
{
    on = true;
    rowsToo = true;
}

void RowRecorder::StartClass(size_t textOffset)
{
    // Entries not yet settled are dropped here, so the class before must have been finished.
    pending.clear();
    // With rows on, a span holds only until the next StartClass. Otherwise the vectors only grow
    // and the spans of earlier classes stay valid.
    if (rowsToo) {
        // Each class's rows hold their own uses and definitions.
        taken->uses.clear();
        taken->definitions.clear();
        taken->catches.clear();
        taken->mentions.clear();
        taken->values.clear();
    }
    // Begin and end start out equal, so a class that records nothing has empty ranges. They are
    // indexes, which survive a vector's reallocation.
    current = ClassReferenceSpan{uint32_t(taken->uses.size()),        uint32_t(taken->uses.size()),
                                 uint32_t(taken->definitions.size()), uint32_t(taken->definitions.size()),
                                 uint32_t(taken->catches.size()),     uint32_t(taken->catches.size()),
                                 uint32_t(taken->mentions.size()),    uint32_t(taken->mentions.size()),
                                 uint32_t(taken->values.size()),      uint32_t(taken->values.size())};
    countedTo = textOffset;
    lineStart = textOffset;
    rowsCounted = 0;
    lastMark = markedRow = RowFacts{};
    rows = ClassRows{};
}

void RowRecorder::FillRowsTo(uint32_t rowCount)
{
    // rowCount is a count, not a row: 5 fills rows 0 to 4. Rows that already have their facts keep
    // them.
    if (rows.rows.size() < rowCount)
        rows.rows.resize(rowCount, markedRow);
}

// A mark holds from its row on; of two marks in one row the later holds.
void RowRecorder::SettleRow(const Pending& p, const std::string& text)
{
    switch (p.entry) {
    case Entry::Mark:
        // The rows before this one take the old mark, so they are filled before markedRow changes.
        // With marks on rows 0 and 3, the second fills rows 0 to 2 with the first. A second mark
        // on the same row fills nothing and just replaces markedRow.
        FillRowsTo(rowsCounted);
        markedRow = {RowRole(p.kind), p.value};
        return;
    case Entry::Label:
    case Entry::LabelDefinition: {
        const size_t at = std::min(p.offset, text.size());
        // The label's place is stored as a column: in a row that starts at offset 100, a label at
        // 112 has column 12.
        rows.labels.push_back({rowsCounted, p.value, uint32_t(at >= lineStart ? at - lineStart : 0), p.length,
                               p.entry == Entry::LabelDefinition});
        return;
    }
    case Entry::LocalStart:
        rows.locals.push_back({rowsCounted, p.value, p.length});
        return;
    case Entry::Use:
    case Entry::Definition:
    case Entry::Catch:
    case Entry::Mention:
    // Settle files these kinds itself and does not pass them on to here.
    case Entry::NamedValue: return;
    }
}

void RowRecorder::Settle(const std::string& text, Text afterwards)
{
    if (!on)
        return;
    for (const Pending& p : pending) {
        // Counting never goes back: an entry whose offset lies before countedTo gets the current
        // row. The text must not have become shorter than countedTo, as clamp needs its bounds in
        // order.
        const size_t at = std::clamp(p.offset, countedTo, text.size());
        // In "ab\ncd\nef", an entry at offset 6 has two line feeds before it, so it is on row 2
        // and lineStart becomes 6. The search for the last line feed cannot fail, because lines is
        // above 0.
        if (const uint32_t lines = linesIn(text, countedTo, at); lines > 0) {
            rowsCounted += lines;
            if (rowsToo)
                lineStart = size_t(static_cast<const char*>(::memrchr(text.data() + countedTo, '\n', at - countedTo))
                                   - text.data()) + 1;
        }
        countedTo = at;
        const Target target{TargetKind(p.kind), p.value};
        if (p.entry == Entry::Use)
            taken->uses.emplace_back(rowsCounted, target);
        else if (p.entry == Entry::Definition)
            taken->definitions.emplace_back(rowsCounted, target);
        else if (p.entry == Entry::Catch)
            taken->catches.emplace_back(rowsCounted, target);
        else if (p.entry == Entry::Mention)
            taken->mentions.emplace_back(rowsCounted, target);
        else if (p.entry == Entry::NamedValue)
            taken->values.push_back({rowsCounted, p.value});
        else
            SettleRow(p, text);
    }
    pending.clear();
    // The lines after the last entry are counted while the text is still there. Offsets then
    // restart at 0 while rowsCounted carries on, so a class may span several texts.
    if (afterwards == Text::Leaves) {
        rowsCounted += linesIn(text, std::min(countedTo, text.size()), text.size());
        countedTo = 0;
        lineStart = 0;
    }
}

ClassReferenceSpan RowRecorder::FinishClass(const std::string& text)
{
    // Has to come first: the ends below are the vector sizes after the last entry is filed.
    Settle(text, Text::Stays);
    current.usesEnd = uint32_t(taken->uses.size());
    current.definitionsEnd = uint32_t(taken->definitions.size());
    current.catchesEnd = uint32_t(taken->catches.size());
    current.mentionsEnd = uint32_t(taken->mentions.size());
    current.valuesEnd = uint32_t(taken->values.size());
    if (rowsToo) {
        // The last line has no line end of its own.
        FillRowsTo(rowsCounted + linesIn(text, std::min(countedTo, text.size()), text.size()) + 1);
        for (uint32_t u = current.usesBegin; u < current.usesEnd; ++u)
            rows.uses.push_back({taken->uses[u].row, taken->uses[u].target()});
        for (uint32_t d = current.definitionsBegin; d < current.definitionsEnd; ++d)
            rows.definitions.push_back({taken->definitions[d].row, taken->definitions[d].target()});
        for (uint32_t c = current.catchesBegin; c < current.catchesEnd; ++c)
            rows.catches.push_back({taken->catches[c].row, taken->catches[c].target()});
        for (uint32_t k = current.mentionsBegin; k < current.mentionsEnd; ++k)
            rows.mentions.push_back({taken->mentions[k].row, taken->mentions[k].target()});
        lastRows = std::move(rows);
        rows = ClassRows{};
    }
    return current;
}

void ListingReferences::Resize(size_t classCount, size_t partCount)
{
    // Earlier contents are dropped. Until SetPart and SetClass are called, every lookup gives an
    // empty range.
    classes.assign(classCount, ClassEntry{});
    parts.assign(partCount, nullptr);
}

void ListingReferences::SetPart(size_t part, std::shared_ptr<const RecordedReferences> recorded)
{
    if (part < parts.size())
        parts[part] = std::move(recorded);
}

void ListingReferences::SetClass(uint32_t classIndex, uint32_t part, const ClassReferenceSpan& span)
{
    if (classIndex < classes.size())
        classes[classIndex] = {part, span};
}

const RecordedReferences* ListingReferences::partOf(uint32_t classIndex) const
{
    // Null for a class index past the end, a part number past the end, or a part not set yet; the
    // lookups below turn it into an empty range.
    if (classIndex >= classes.size() || classes[classIndex].part >= parts.size())
        return nullptr;
    return parts[classes[classIndex].part].get();
}

ListingReferences::Range ListingReferences::uses(uint32_t classIndex) const
{
    const RecordedReferences* part = partOf(classIndex);
    if (!part)
        return {};
    const ClassReferenceSpan& span = classes[classIndex].span;
    // Begin 3 and end 5 give entries 3 and 4. The span is not compared with the vector's size, so
    // it must come from the recorder whose data was set as this part. The pointers hold only as
    // long as that data is kept and unchanged.
    return {part->uses.data() + span.usesBegin, part->uses.data() + span.usesEnd};
}

ListingReferences::Range ListingReferences::catches(uint32_t classIndex) const
{
    const RecordedReferences* part = partOf(classIndex);
    if (!part)
        return {};
    const ClassReferenceSpan& span = classes[classIndex].span;
    return {part->catches.data() + span.catchesBegin, part->catches.data() + span.catchesEnd};
}

ListingReferences::Range ListingReferences::mentions(uint32_t classIndex) const
{
    const RecordedReferences* part = partOf(classIndex);
    if (!part)
        return {};
    const ClassReferenceSpan& span = classes[classIndex].span;
    return {part->mentions.data() + span.mentionsBegin, part->mentions.data() + span.mentionsEnd};
}

// These entries pair a row with a plain 32-bit value and not with a Target, hence a range type of
// their own.
ListingReferences::ValueRange ListingReferences::values(uint32_t classIndex) const
{
    const RecordedReferences* part = partOf(classIndex);
    if (!part)
        return {};
    const ClassReferenceSpan& span = classes[classIndex].span;
    return {part->values.data() + span.valuesBegin, part->values.data() + span.valuesEnd};
}

ListingReferences::Range ListingReferences::definitions(uint32_t classIndex) const
{
    const RecordedReferences* part = partOf(classIndex);
    if (!part)
        return {};
    const ClassReferenceSpan& span = classes[classIndex].span;
    return {part->definitions.data() + span.definitionsBegin, part->definitions.data() + span.definitionsEnd};
}

} // namespace corvane
