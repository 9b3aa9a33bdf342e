/*
 * Turns the results of writing class listings, one per model, into a single byte string and
 * rebuilds them from it. SaveListingsIndex and readDex mirror each other: the same values in the
 * same order with no tags between them, so a change to one needs the same change to the other and
 * a new kIndexVersion. The reader checks the stored counts against the models it is given, and
 * takes the sizes of its tables from them. The first mismatch ends the reading with an Error, and
 * nothing read so far is returned.
 */
#include "listing/ListingsIndex.h"

#include <cstring>
#include <memory>

namespace corvane {

namespace {

// The terminating zero is not part of the saved bytes: building a string from the array stops
// before it, and the reader compares one byte less than sizeof.
constexpr char kMagic[] = "CORVANE LISTINGS INDEX\n";
constexpr uint32_t kIndexVersion = 2;  // 2: with the bytes the listing files hold

// Lowest byte first on every machine: 0x01020304 goes out as 04 03 02 01.
void putU4(std::string& out, uint32_t value)
{
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    out.append(bytes, 4);
}

void putU8(std::string& out, uint64_t value)
{
    // Low half first, so that all eight bytes run from lowest to highest like those of putU4.
    putU4(out, uint32_t(value));
    putU4(out, uint32_t(value >> 32));
}

// Packs eight flags to a byte, lowest bit first: flag 10 is bit 2 of byte 1, and ten flags take
// (10 + 7) / 8 = 2 bytes. The number of flags is not written here; readBits has to be told it.
void putBits(std::string& out, const std::vector<bool>& bits)
{
    std::string bytes((bits.size() + 7) / 8, '\0');
    for (size_t k = 0; k < bits.size(); ++k) {
        if (bits[k])
            bytes[k / 8] = char(bytes[k / 8] | (1 << (k % 8)));
    }
    out += bytes;
}

// The size of bits on entry says how many flags to read, so the caller sizes the vector first.
bool readBits(ByteReader& in, std::vector<bool>& bits)
{
    const size_t count = bits.size();
    // The loop below reads through a raw pointer, past the reader's own checks, so the room has to
    // be proved here.
    if (!in.hasRoomFor((count + 7) / 8, 1))
        return false;
    const uint8_t* bytes = in.data() + in.offset();
    for (size_t k = 0; k < count; ++k)
        bits[k] = (bytes[k / 8] >> (k % 8)) & 1;
    return in.skip((count + 7) / 8);
}

// Eight bytes an entry: the row, then the kind in the top two bits over a 30-bit index. Kind 2
// with index 5 becomes 0x80000005. A larger index would run into the kind.
void putTargets(std::string& out, ListingReferences::Range range)
{
    for (const RowTarget& entry : range) {
        const Target target = entry.target();
        putU4(out, entry.row);
        putU4(out, (uint32_t(target.kind) << 30) | target.index);
    }
}

// How many entries of each kind the classes of a file hold, so that a reader
// makes room for them at once.
void putTotals(std::string& out, const ClassListingsResult& result)
{
    // The order uses, definitions, catches, mentions, values is shared with reserveTotals,
    // readClass and the per-class counts.
    uint64_t totals[5] = {};
    const ListingReferences& refs = result.references;
    for (uint32_t c = 0; c < result.paths.size(); ++c) {
        totals[0] += uint64_t(refs.uses(c).end() - refs.uses(c).begin());
        totals[1] += uint64_t(refs.definitions(c).end() - refs.definitions(c).begin());
        totals[2] += uint64_t(refs.catches(c).end() - refs.catches(c).begin());
        totals[3] += uint64_t(refs.mentions(c).end() - refs.mentions(c).begin());
        totals[4] += uint64_t(refs.values(c).end() - refs.values(c).begin());
    }
    for (const uint64_t total : totals)
        putU8(out, total);
}

// Room for the entries the totals announce, as far as the bytes left can hold them.
bool reserveTotals(ByteReader& in, RecordedReferences& all)
{
    uint64_t totals[5];
    for (uint64_t& total : totals)
        total = in.u8();
    // An entry takes eight bytes, so a damaged total is refused before it can ask for a huge
    // allocation. Totals only set capacity; how many entries are read is decided by each class's
    // own counts.
    for (const uint64_t total : totals) {
        if (!in.hasRoomFor(total, 8))
            return false;
    }
    all.uses.reserve(totals[0]);
    all.definitions.reserve(totals[1]);
    all.catches.reserve(totals[2]);
    all.mentions.reserve(totals[3]);
    all.values.reserve(totals[4]);
    return true;
}

// "a/b.ulk" of "folder/a/b.ulk"; empty for a path elsewhere or none.
std::string relativeTo(const std::string& folder, const std::string& path)
{
    // The slash keeps a sibling folder from matching: with folder "out", "outer/a.ulk" is
    // elsewhere.
    const std::string prefix = folder + "/";
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : std::string();
}

// A path that stays inside the folder it is taken relative to: no root, no
// empty, "." or ".." step.
bool staysInside(std::string_view relative)
{
    if (relative.empty() || relative.front() == '/')
        return false;
    // Running on while start equals the size gives a trailing slash its own empty step: "a/"
    // yields "a", then "", and is refused.
    for (size_t start = 0; start <= relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view step = relative.substr(start, end - start);
        if (step.empty() || step == "." || step == "..")
            return false;
        start = end + 1;
    }
    // A zero byte would end the name early in calls that take C strings, so the file opened would
    // differ from the path checked.
    return relative.find('\0') == std::string_view::npos;
}

// The room for all entries is checked first, so on false nothing has been appended.
template <typename Entries>
bool readTargets(ByteReader& in, uint32_t count, Entries& into)
{
    if (!in.hasRoomFor(count, 8))
        return false;
    for (uint32_t k = 0; k < count; ++k) {
        // Read in separate statements because the order in which a call's arguments are evaluated
        // is not fixed, and row and target could trade places.
        const uint32_t row = in.u4();
        const uint32_t packed = in.u4();
        into.push_back(RowTarget(row, Target{TargetKind(packed >> 30), packed & RowTarget::kMostIndex}));
    }
    return true;
}

// One class's entries, appended to what all classes of its file share.
bool readClass(ByteReader& in, RecordedReferences& all, ClassReferenceSpan& span)
{
    uint32_t counts[5];
    for (uint32_t& count : counts)
        count = in.u4();
    if (in.failed())
        return false;
    // Each span is marked by the vector sizes before and after reading: with 10 uses already there
    // and 3 in this class, it runs from 10 to 13.
    span.usesBegin = uint32_t(all.uses.size());
    span.definitionsBegin = uint32_t(all.definitions.size());
    span.catchesBegin = uint32_t(all.catches.size());
    span.mentionsBegin = uint32_t(all.mentions.size());
    span.valuesBegin = uint32_t(all.values.size());
    if (!readTargets(in, counts[0], all.uses) || !readTargets(in, counts[1], all.definitions)
        || !readTargets(in, counts[2], all.catches) || !readTargets(in, counts[3], all.mentions)
        || !in.hasRoomFor(counts[4], 8))
        return false;
    for (uint32_t k = 0; k < counts[4]; ++k) {
        const uint32_t row = in.u4();
        all.values.push_back({row, in.u4()});
    }
    span.usesEnd = uint32_t(all.uses.size());
    span.definitionsEnd = uint32_t(all.definitions.size());
    span.catchesEnd = uint32_t(all.catches.size());
    span.mentionsEnd = uint32_t(all.mentions.size());
    span.valuesEnd = uint32_t(all.values.size());
    return true;
}

Expected<ClassListingsResult> readDex(ByteReader& in, const std::string& folder, const DexModel& model)
{
    const uint32_t classes = in.u4();
    const uint32_t fields = in.u4();
    const uint32_t methods = in.u4();
    // These matches also bound the resizing below, which would otherwise follow whatever number
    // the bytes hold.
    if (in.failed() || classes != model.classes.size() || fields != model.fields.size()
        || methods != model.methods.size())
        return Error{"the index is of other files"};
    ClassListingsResult result;
    result.stats.classes = in.u8();
    result.stats.methods = in.u8();
    result.stats.instructions = in.u8();
    result.stats.damaged = in.u8();
    result.stats.bytes = in.u8();
    result.stats.storedBytes = in.u8();
    result.unwritten = in.u4();
    // One store serves all classes of the file, which is why the references get a single part,
    // number 0.
    auto all = std::make_shared<RecordedReferences>();
    if (!reserveTotals(in, *all))
        return Error{"the index is cut short"};
    // Has to come before readBits, which takes the number of flags from the vectors.
    result.defined.Resize(model);
    if (!readBits(in, result.defined.fields) || !readBits(in, result.defined.methods))
        return Error{"the index is cut short"};
    result.paths.resize(classes);
    result.references.Resize(classes, 1);
    for (uint32_t c = 0; c < classes; ++c) {
        const uint32_t length = in.u4();
        if (!in.hasRoomFor(length, 1))
            return Error{"the index is cut short"};
        const std::string_view relative(reinterpret_cast<const char*>(in.data() + in.offset()), length);
        in.skip(length);
        // Length 0 stands for a class without a path in the folder, and its path stays empty.
        // Other names are checked before the folder is put in front.
        if (length > 0 && !staysInside(relative))
            return Error{"the index names a file outside its folder"};
        if (length > 0)
            result.paths[c] = folder + "/" + std::string(relative);
        ClassReferenceSpan span;
        if (!readClass(in, *all, span))
            return Error{"the index is cut short"};
        result.references.SetClass(c, 0, span);
    }
    // Handed over last, since readClass appends until the loop ends. Spans hold positions, not
    // pointers, so the vectors may move as they grow.
    result.references.SetPart(0, std::move(all));
    return result;
}

} // namespace

// Results are stored by position without a name, so the reader must be given its models in this
// same order. A path outside folder is saved as empty.
std::string SaveListingsIndex(const std::vector<ClassListingsResult>& results, const std::string& folder)
{
    std::string out(kMagic);
    putU4(out, kIndexVersion);
    putU4(out, uint32_t(results.size()));
    for (const ClassListingsResult& result : results) {
        putU4(out, uint32_t(result.paths.size()));
        putU4(out, uint32_t(result.defined.fields.size()));
        putU4(out, uint32_t(result.defined.methods.size()));
        for (const uint64_t count :
             {result.stats.classes, result.stats.methods, result.stats.instructions, result.stats.damaged,
              result.stats.bytes, result.stats.storedBytes})
            putU8(out, count);
        putU4(out, result.unwritten);
        putTotals(out, result);
        putBits(out, result.defined.fields);
        putBits(out, result.defined.methods);
        for (uint32_t c = 0; c < result.paths.size(); ++c) {
            const std::string relative = relativeTo(folder, result.paths[c]);
            putU4(out, uint32_t(relative.size()));
            out += relative;
            const ListingReferences& refs = result.references;
            // All five counts precede the first entry, because readClass reads them as one block.
            for (const auto range : {refs.uses(c), refs.definitions(c), refs.catches(c), refs.mentions(c)})
                putU4(out, uint32_t(range.end() - range.begin()));
            putU4(out, uint32_t(refs.values(c).end() - refs.values(c).begin()));
            for (const auto range : {refs.uses(c), refs.definitions(c), refs.catches(c), refs.mentions(c)})
                putTargets(out, range);
            for (const RowValue& value : refs.values(c)) {
                putU4(out, value.row);
                putU4(out, value.value);
            }
        }
    }
    return out;
}

Expected<std::vector<ClassListingsResult>> ReadListingsIndex(ByteView saved, const std::string& folder,
                                                             const std::vector<const DexModel*>& models)
{
    const size_t magicSize = sizeof kMagic - 1;
    // The size is tested first so that memcmp never reads past the end of a short input.
    if (saved.size < magicSize || std::memcmp(saved.data, kMagic, magicSize) != 0)
        return Error{"not a listings index"};
    ByteReader in(saved, magicSize);
    const uint32_t version = in.u4();
    const uint32_t dexCount = in.u4();
    // Tested before the count, since what follows can only be understood for this version.
    if (version != kIndexVersion)
        return Error{"an index of another version"};
    if (in.failed() || dexCount != models.size())
        return Error{"the index is of other files"};
    std::vector<ClassListingsResult> results;
    for (const DexModel* model : models) {
        Expected<ClassListingsResult> read = readDex(in, folder, *model);
        if (!read)
            return Error{read.error()};
        results.push_back(std::move(*read));
    }
    // Leftover bytes mean the data and the layout disagree, so even results that were read without
    // error are refused.
    if (in.remaining() != 0)
        return Error{"the index goes on past its end"};
    return results;
}

} // namespace corvane
