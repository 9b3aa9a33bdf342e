/*
 * Compares two apps class by class through hashes of their written listings. digestApp writes each
 * class, digestClass cuts the text into a head and its members and hashes each part, and
 * CompareApps matches classes by descriptor and members by name. Only differences reach the
 * result, sorted by package, along with size changes per DEX file and package. The older app is
 * digested on a second thread, whose results may be read only after the join.
 */
#include "diff/AppComparison.h"

#include "dex/References.h"
#include "diff/StaticValues.h"
#include "listing/ListingWriter.h"

#include <algorithm>
#include <functional>
#include <map>
#include <thread>
#include <unordered_map>

namespace corvane {

namespace {

// A member by the hash of its name, and the target that names it: the name
// itself is made again only for the members that changed.
struct MemberDigest {
    Target target;
    // Hash of MemberName, which for a method includes its type, so overloads get different keys.
    // Target indexes cannot serve for matching, as they belong to one DEX file.
    uint64_t nameKey = 0;
    // Hash of the member's listing rows; two sides with equal digests count as unchanged.
    uint64_t digest = 0;
    bool isMethod() const { return target.kind == TargetKind::Method; }
};

struct ClassDigest {
    ClassRef place;
    std::string package;
    // Hash of the rows before the first field or method.
    uint64_t header = 0;
    std::vector<MemberDigest> members;
};

using AppDigest = std::unordered_map<std::string, ClassDigest>;

// "count" for a field, "run(I)V" for a method.
std::string MemberName(const DexModel& model, Target target)
{
    // A target that cannot be described is still given a name from its index, such as "#12".
    const std::optional<TargetText> described = DescribeTarget(model, target);
    if (!described)
        return "#" + std::to_string(target.index);
    // The type keeps overloads apart: run(I)V and run(J)V are two members.
    return target.kind == TargetKind::Method ? described->name + described->type : described->name;
}

// The views point into text, which must outlive them. There is always at least one line, and a
// final line feed adds an empty one: "a\n" gives "a" and "".
std::vector<std::string_view> splitLines(const std::string& text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1)
        lines.emplace_back(text.data() + start, feed - start);
    lines.emplace_back(text.data() + start, text.size() - start);
    return lines;
}

using LabelIterator = std::vector<LabelMention>::const_iterator;

// The line with the label names that stand on it, from first on, as "_".
std::string withoutLabels(std::string_view line, LabelIterator first, LabelIterator last)
{
    // The labels must come in column order. In "goto :cond_1", a label at column 5 with length 7
    // leaves "goto _".
    std::string compared;
    size_t from = 0;
    for (LabelIterator label = first; label != last; ++label) {
        // Skips a label that overlaps the one before or runs past the line. The sum is made in 64
        // bits so that it cannot wrap round and pass the test.
        if (label->column < from || label->column + uint64_t(label->length) > line.size())
            continue;
        compared.append(line.data() + from, label->column - from);
        compared += '_';
        from = label->column + label->length;
    }
    compared.append(line.data() + from, line.size() - from);
    return compared;
}

// The labels that stand on row, from a position at or before them on.
std::pair<LabelIterator, LabelIterator> labelsOnRow(LabelIterator& at, LabelIterator end, uint32_t row)
{
    // The position moves only forward, so callers must ask for rows in ascending order, and the
    // labels must be sorted by row. It stops at the row's first label; the next call steps past
    // them.
    while (at != end && at->row < row)
        ++at;
    LabelIterator last = at;
    while (last != end && last->row == row)
        ++last;
    return {at, last};
}

// FNV-1a over rows from to to. Blank lines and section titles come and go
// with the members, so they are no change of their own; label names are
// left out when asked.
enum class LabelNames { Kept, LeftOut };

uint64_t digestRows(const RenderedClass& rendered, const std::vector<std::string_view>& lines, uint32_t from,
                    uint32_t to, LabelNames labels)
{
    // Each step mixes in the hash of a whole line, not a single byte, and the multiplication makes
    // the order of lines count. std::hash is only sure to repeat within one run of the program, so
    // digests are for comparing, not for storing.
    uint64_t hash = 0xcbf29ce484222325ull;
    LabelIterator label = rendered.rows.labels.begin();
    const LabelIterator end = rendered.rows.labels.end();
    // Declared outside the loop because line may view it until the hash is taken.
    std::string compared;
    // The second bound guards against row numbers beyond the text.
    for (uint32_t r = from; r < to && r < lines.size(); ++r) {
        const RowRole role = rendered.rows.role(r);
        if (role == RowRole::Blank || role == RowRole::Section)
            continue;
        std::string_view line = lines[r];
        const auto [first, last] = labelsOnRow(label, end, r);
        if (labels == LabelNames::LeftOut && first != last) {
            compared = withoutLabels(line, first, last);
            line = compared;
        }
        hash = (hash ^ std::hash<std::string_view>{}(line)) * 0x100000001b3ull;
    }
    return hash;
}

// Turns "Lcom/example/Foo;" into "com.example" by taking what lies between the first character and
// the last slash. A class without a slash, such as "LFoo;", has an empty package.
std::string packageOf(const std::string& descriptor)
{
    const size_t slash = descriptor.rfind('/');
    if (descriptor.size() < 2 || slash == std::string::npos)
        return {};
    std::string package = descriptor.substr(1, slash - 1);
    std::replace(package.begin(), package.end(), '/', '.');
    return package;
}

// The class's listing cut at the rows where its fields and methods are
// defined: the head before the first member, and each member up to the next.
ClassDigest digestClass(const RenderedClass& rendered, const DexModel& model)
{
    std::vector<RowTargetEntry> members;
    for (const RowTargetEntry& defined : rendered.rows.definitions) {
        // The class's own definition is left out, so its row falls into the head.
        if (defined.target.kind != TargetKind::Type)
            members.push_back(defined);
    }
    const std::vector<std::string_view> lines = splitLines(rendered.text);
    ClassDigest digest;
    // Members at rows 10 and 25 of 40 lines give the head rows 0 to 9 and the members rows 10 to
    // 24 and 25 to 39. Without members the head is the whole listing. This relies on the
    // definitions being in row order.
    digest.header =
        digestRows(rendered, lines, 0, members.empty() ? uint32_t(lines.size()) : members.front().row, LabelNames::Kept);
    for (size_t m = 0; m < members.size(); ++m) {
        MemberDigest member;
        member.target = members[m].target;
        member.nameKey = std::hash<std::string>{}(MemberName(model, member.target));
        // Leaving out label names in methods means that a mere renaming of labels is no change.
        member.digest = digestRows(rendered, lines, members[m].row,
                                   m + 1 < members.size() ? members[m + 1].row : uint32_t(lines.size()),
                                   member.isMethod() ? LabelNames::LeftOut : LabelNames::Kept);
        digest.members.push_back(std::move(member));
    }
    return digest;
}

AppDigest digestApp(const AppSession& app)
{
    AppDigest digests;
    for (size_t d = 0; d < app.dexCount(); ++d) {
        const SessionDex& dex = app.dex(d);
        const DexModel& model = dex.model();
        // One writer serves all classes of a DEX file. RecordRows comes first, and TakeRows
        // follows each WriteClass so that the rows match that class's text.
        ListingWriter writer(dex.bytes(), dex.names);
        writer.RecordRows();
        for (uint32_t k = 0; k < model.classes.size(); ++k) {
            const std::string* descriptor = TypeDescriptor(model, model.classes[k].class_idx);
            if (!descriptor || digests.count(*descriptor))
                continue;  // Android runs the first DEX file's class
            // Each class's text goes once digested: the largest need not stay.
            RenderedClass rendered;
            writer.WriteClass(k, rendered.text);
            rendered.rows = writer.TakeRows();
            ClassDigest digest = digestClass(rendered, model);
            // digestClass does not know where the class lies, so the place is filled in here;
            // sideOf needs it later to find the DEX file.
            digest.place = {d, k};
            digest.package = packageOf(*descriptor);
            digests.emplace(*descriptor, std::move(digest));
        }
    }
    return digests;
}

// Anything neither added nor removed counts as changed.
void count(ChangeCounts& counts, Change change)
{
    (change == Change::Added ? counts.added : change == Change::Removed ? counts.removed : counts.changed) += 1;
}

// A class as one side has it: its digest, and the DEX file that defines it.
struct ClassSide {
    // Both members are references, so the digest and the session must outlive this object.
    const ClassDigest& digest;
    const SessionDex& dex;

    const DexModel& model() const { return dex.model(); }
    std::optional<std::string> InitialValue(uint32_t field) const
    {
        return StaticValueText(dex.bytes(), dex.names, digest.place.classIndex, field);
    }
};

ClassSide sideOf(const AppSession& app, const ClassDigest& digest)
{
    return {digest, app.dex(digest.place.dex)};
}

// Counts the change and appends it. The returned reference is good only until the next member is
// added, since the vector may then move its elements.
MemberChange& addMember(Change change, const DexModel& model, const MemberDigest& member, ClassChange& into,
                        AppComparison& comparison)
{
    count(member.isMethod() ? comparison.methodCounts : comparison.fieldCounts, change);
    return into.members.emplace_back(
        MemberChange{change, member.isMethod(), MemberName(model, member.target), member.target, std::nullopt});
}

// The members of one side only, all added or all removed.
void allMembers(const ClassSide& side, Change change, ClassChange& into, AppComparison& comparison)
{
    for (const MemberDigest& member : side.digest.members)
        addMember(change, side.model(), member, into, comparison);
}

// A changed field's initial values, when they are what changed.
std::optional<InitialValues> changedInitialValues(const ClassSide& before, const MemberDigest& was,
                                                  const ClassSide& after, const MemberDigest& is)
{
    // Only fields have initial values to compare.
    if (was.isMethod())
        return std::nullopt;
    // Each side uses its own index, since the same field may have different indexes in the two
    // files. Equal values mean that the change lies elsewhere in the field's rows.
    InitialValues values{before.InitialValue(was.target.index), after.InitialValue(is.target.index)};
    if (values.older == values.newer)
        return std::nullopt;
    return values;
}

bool compareMembers(const ClassSide& before, const ClassSide& after, ClassChange& into, AppComparison& comparison)
{
    const auto keyed = [](const ClassDigest& side) {
        // The flag in the key keeps a field and a method apart even if their name hashes are
        // equal. The pointers lead into side.members, which must not change while the map is in
        // use.
        std::map<std::pair<bool, uint64_t>, const MemberDigest*> byName;
        for (const MemberDigest& member : side.members)
            byName.emplace(std::pair(member.isMethod(), member.nameKey), &member);
        return byName;
    };
    const auto old = keyed(before.digest);
    const auto now = keyed(after.digest);
    for (const auto& [key, member] : old) {
        const auto there = now.find(key);
        if (there == now.end()) {
            addMember(Change::Removed, before.model(), *member, into, comparison);
        } else if (there->second->digest != member->digest) {
            // A changed member is reported with its name and target from the newer side.
            addMember(Change::Changed, after.model(), *there->second, into, comparison).initialValues =
                changedInitialValues(before, *member, after, *there->second);
        }
    }
    for (const auto& [key, member] : now) {
        if (!old.count(key))
            addMember(Change::Added, after.model(), *member, into, comparison);
    }
    // The maps are ordered by hash, which means nothing to a reader. This puts fields before
    // methods, each sorted by name.
    std::sort(into.members.begin(), into.members.end(), [](const MemberChange& a, const MemberChange& b) {
        return std::pair(a.isMethod, a.name) < std::pair(b.isMethod, b.name);
    });
    return !into.members.empty();
}

template <typename Key, typename Value>
void addDelta(std::map<std::string, SizeDelta>& deltas, const std::string& name, int sign, Key bytes, Value methods,
              Value fields)
{
    // Adding the older side with sign -1 and the newer with +1 leaves the difference: 100 bytes
    // before and 130 after give +30, and a name found only before gives -100. Sizes become signed
    // before the multiplication so that they can go negative.
    SizeDelta& delta = deltas[name];
    delta.name = name;
    delta.bytes += sign * int64_t(bytes);
    delta.methods += sign * int64_t(methods);
    delta.fields += sign * int64_t(fields);
}

// What the code of one side weighs: its DEX files and its packages.
struct SideSizes {
    std::vector<DexContents> dexFiles;
    std::vector<PackageWeight> packages;
};

SideSizes sizesOf(const AppSession& app)
{
    return {DescribeDexFiles(app.file()), WeighPackages(app.file())};
}

void sizeDeltas(const SideSizes& before, const SideSizes& after, AppComparison& comparison)
{
    std::map<std::string, SizeDelta> dexFiles, packages;
    for (const auto& [side, sign] : {std::pair(&before, -1), std::pair(&after, +1)}) {
        for (const DexContents& dex : side->dexFiles)
            addDelta(dexFiles, dex.name, sign, dex.bytes, dex.methods, dex.fields);
        for (const PackageWeight& package : side->packages)
            addDelta(packages, package.name, sign, package.bytes, package.methods, package.fields);
    }
    // Every DEX file is listed, even with no change, but a package only when one of its figures
    // differs. The map gives both lists in name order.
    for (auto& [name, delta] : dexFiles)
        comparison.dexFiles.push_back(delta);
    for (auto& [name, delta] : packages) {
        if (delta.bytes != 0 || delta.methods != 0 || delta.fields != 0)
            comparison.packages.push_back(delta);
    }
}

} // namespace

// Returns one string per row, including blank and section rows, so positions still match the
// rendered rows.
std::vector<std::string> LinesWithoutLabelNames(const RenderedClass& rendered)
{
    const std::vector<std::string_view> lines = splitLines(rendered.text);
    std::vector<std::string> compared;
    compared.reserve(lines.size());
    LabelIterator label = rendered.rows.labels.begin();
    for (uint32_t r = 0; r < lines.size(); ++r) {
        const auto [first, last] = labelsOnRow(label, rendered.rows.labels.end(), r);
        compared.push_back(first == last ? std::string(lines[r]) : withoutLabels(lines[r], first, last));
    }
    return compared;
}

AppComparison CompareApps(const AppSession& before, const AppSession& after)
{
    // The two sides are written at once, one on each core, and weighed.
    AppDigest old;
    SideSizes oldSizes;
    // The thread alone writes old and oldSizes, and this one works only on the newer app; neither
    // result is touched here before the join.
    std::thread other([&] {
        old = digestApp(before);
        oldSizes = sizesOf(before);
    });
    const AppDigest now = digestApp(after);
    const SideSizes newSizes = sizesOf(after);
    other.join();

    AppComparison comparison;
    // Collects each descriptor once from both sides. The pointers refer to map keys and stay valid
    // because neither map changes from here on.
    std::vector<const std::string*> descriptors;
    for (const auto& [descriptor, digest] : old)
        descriptors.push_back(&descriptor);
    for (const auto& [descriptor, digest] : now) {
        if (!old.count(descriptor))
            descriptors.push_back(&descriptor);
    }
    // Unordered maps have no fixed order, so sorting is what makes the result repeatable and keeps
    // the classes of a package together.
    std::sort(descriptors.begin(), descriptors.end(), [&](const std::string* a, const std::string* b) {
        return std::pair(packageOf(*a), *a) < std::pair(packageOf(*b), *b);
    });
    for (const std::string* descriptor : descriptors) {
        const auto was = old.find(*descriptor);
        const auto is = now.find(*descriptor);
        ClassChange change;
        change.change = Change::Changed;
        change.descriptor = *descriptor;
        change.package = packageOf(*descriptor);
        if (was != old.end())
            change.older = was->second.place;
        if (is != now.end())
            change.newer = is->second.place;
        if (is == now.end()) {
            change.change = Change::Removed;
            allMembers(sideOf(before, was->second), Change::Removed, change, comparison);
        } else if (was == old.end()) {
            change.change = Change::Added;
            allMembers(sideOf(after, is->second), Change::Added, change, comparison);
        } else {
            // Both tests always run: compareMembers also records and counts the member changes, so
            // it must not be skipped when the head differs.
            change.headerChanged = was->second.header != is->second.header;
            const bool members =
                compareMembers(sideOf(before, was->second), sideOf(after, is->second), change, comparison);
            // An unchanged class leaves before it is counted or added.
            if (!change.headerChanged && !members)
                continue;
        }
        count(comparison.classCounts, change.change);
        comparison.classes.push_back(std::move(change));
    }
    sizeDeltas(oldSizes, newSizes, comparison);
    return comparison;
}

} // namespace corvane
