#include "diff/AppComparison.h"

#include "dex/References.h"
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
    uint64_t nameKey = 0;
    uint64_t digest = 0;
    bool isMethod() const { return target.kind == TargetKind::Method; }
};

struct ClassDigest {
    int dex = 0;
    uint32_t classIndex = 0;
    std::string package;
    uint64_t header = 0;
    std::vector<MemberDigest> members;
};

using AppDigest = std::unordered_map<std::string, ClassDigest>;

// Calls sink with every character of text as it is compared: "_<hex>"
// standing alone is a label, whose byte offset moves with the code, and
// becomes "_" when labels are left out.
template <typename Sink> void forEachComparedChar(std::string_view text, bool withoutLabels, Sink sink)
{
    const auto isWord = [](char c) { return std::isalnum((unsigned char)c) || c == '_' || c == '$'; };
    const auto isHex = [](char c) { return std::isdigit((unsigned char)c) || (c >= 'a' && c <= 'f'); };
    for (size_t k = 0; k < text.size();) {
        if (withoutLabels && text[k] == '_' && (k == 0 || !isWord(text[k - 1])) && k + 1 < text.size()
            && isHex(text[k + 1])) {
            size_t end = k + 1;
            while (end < text.size() && isHex(text[end]))
                ++end;
            if (end == text.size() || !isWord(text[end])) {
                sink('_');
                k = end;
                continue;
            }
        }
        sink(text[k++]);
    }
}

// FNV-1a over the lines from to to, layout lines left out, labels too when asked.
uint64_t digestLines(const std::vector<std::string_view>& lines, size_t from, size_t to, bool withoutLabels);

// "count" for a field, "run(I)V" for a method.
std::string MemberName(const DexModel& model, Target target)
{
    const std::optional<TargetText> described = DescribeTarget(model, target);
    if (!described)
        return "#" + std::to_string(target.index);
    return target.kind == TargetKind::Method ? described->name + described->type : described->name;
}

std::vector<std::string_view> splitLines(const std::string& text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1)
        lines.emplace_back(text.data() + start, feed - start);
    lines.emplace_back(text.data() + start, text.size() - start);
    return lines;
}

// The titles of the member sections come and go with the members: they are no change of their own.
bool isLayout(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    if (line.empty())
        return true;
    for (const std::string_view title : {"Static fields", "Instance fields", "Direct methods", "Virtual methods"}) {
        if (line.size() > title.size() && line.substr(0, 6) == "    //" && line.substr(line.size() - title.size()) == title)
            return true;
    }
    return false;
}

uint64_t digestLines(const std::vector<std::string_view>& lines, size_t from, size_t to, bool withoutLabels)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    std::string compared;
    for (size_t k = from; k < to && k < lines.size(); ++k) {
        if (isLayout(lines[k]))
            continue;
        std::string_view line = lines[k];
        // Only a line with an underscore can hold a label.
        if (withoutLabels && line.find('_') != std::string_view::npos) {
            compared.clear();
            forEachComparedChar(line, true, [&compared](char c) { compared += c; });
            line = compared;
        }
        hash = (hash ^ std::hash<std::string_view>{}(line)) * 0x100000001b3ull;
    }
    return hash;
}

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
ClassDigest digestClass(ListingWriter& writer, const DexModel& model, uint32_t classIndex)
{
    std::string text;
    writer.WriteClass(classIndex, text);
    const ClassReferenceSpan& span = writer.lastClassReferences();
    const RecordedReferences& recorded = *writer.recorder().recorded();
    std::vector<RowTarget> members;
    for (uint32_t d = span.definitionsBegin; d < span.definitionsEnd; ++d) {
        if (recorded.definitions[d].target().kind != TargetKind::Type)
            members.push_back(recorded.definitions[d]);
    }
    const std::vector<std::string_view> lines = splitLines(text);
    ClassDigest digest;
    digest.header = digestLines(lines, 0, members.empty() ? lines.size() : members.front().row, false);
    for (size_t m = 0; m < members.size(); ++m) {
        MemberDigest member;
        member.target = members[m].target();
        member.nameKey = std::hash<std::string>{}(MemberName(model, member.target));
        member.digest = digestLines(lines, members[m].row, m + 1 < members.size() ? members[m + 1].row : lines.size(),
                                    member.isMethod());
        digest.members.push_back(std::move(member));
    }
    return digest;
}

AppDigest digestApp(const AppFile& app)
{
    AppDigest digests;
    for (size_t d = 0; d < app.dexFiles.size(); ++d) {
        const AppDex& dex = app.dexFiles[d];
        const DexModel& model = dex.model();
        ListingWriter writer(dex.bytes(), model);
        writer.RecordDefinitions();
        for (uint32_t k = 0; k < model.classes.size(); ++k) {
            const uint32_t type = model.classes[k].class_idx;
            if (type >= model.types.size() || model.types[type].descriptor_idx >= model.strings.size())
                continue;
            const std::string& descriptor = model.strings[model.types[type].descriptor_idx].data;
            if (digests.count(descriptor))
                continue;  // Android runs the first DEX file's class
            ClassDigest digest = digestClass(writer, model, k);
            digest.dex = int(d);
            digest.classIndex = k;
            digest.package = packageOf(descriptor);
            digests.emplace(descriptor, std::move(digest));
        }
    }
    return digests;
}

void count(ChangeCounts& counts, Change change)
{
    (change == Change::Added ? counts.added : change == Change::Removed ? counts.removed : counts.changed) += 1;
}

void addMember(Change change, const DexModel& model, const MemberDigest& member, ClassChange& into,
               AppComparison& comparison)
{
    count(member.isMethod() ? comparison.methodCounts : comparison.fieldCounts, change);
    into.members.push_back({change, member.isMethod(), MemberName(model, member.target)});
}

// The members of one side only, all added or all removed.
void allMembers(const ClassDigest& side, const DexModel& model, Change change, ClassChange& into,
                AppComparison& comparison)
{
    for (const MemberDigest& member : side.members)
        addMember(change, model, member, into, comparison);
}

bool compareMembers(const ClassDigest& before, const DexModel& oldModel, const ClassDigest& after,
                    const DexModel& newModel, ClassChange& into, AppComparison& comparison)
{
    const auto keyed = [](const ClassDigest& side) {
        std::map<std::pair<bool, uint64_t>, const MemberDigest*> byName;
        for (const MemberDigest& member : side.members)
            byName.emplace(std::pair(member.isMethod(), member.nameKey), &member);
        return byName;
    };
    const auto old = keyed(before);
    const auto now = keyed(after);
    for (const auto& [key, member] : old) {
        const auto there = now.find(key);
        if (there == now.end())
            addMember(Change::Removed, oldModel, *member, into, comparison);
        else if (there->second->digest != member->digest)
            addMember(Change::Changed, newModel, *there->second, into, comparison);
    }
    for (const auto& [key, member] : now) {
        if (!old.count(key))
            addMember(Change::Added, newModel, *member, into, comparison);
    }
    std::sort(into.members.begin(), into.members.end(), [](const MemberChange& a, const MemberChange& b) {
        return std::pair(a.isMethod, a.name) < std::pair(b.isMethod, b.name);
    });
    return !into.members.empty();
}

template <typename Key, typename Value>
void addDelta(std::map<std::string, SizeDelta>& deltas, const std::string& name, int sign, Key bytes, Value methods,
              Value fields)
{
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

SideSizes sizesOf(const AppFile& app)
{
    return {DescribeDexFiles(app), WeighPackages(app)};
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
    for (auto& [name, delta] : dexFiles)
        comparison.dexFiles.push_back(delta);
    for (auto& [name, delta] : packages) {
        if (delta.bytes != 0 || delta.methods != 0 || delta.fields != 0)
            comparison.packages.push_back(delta);
    }
}

} // namespace

std::string WithoutLabelNames(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    forEachComparedChar(text, true, [&out](char c) { out += c; });
    return out;
}

AppComparison CompareApps(const AppFile& before, const AppFile& after)
{
    // The two sides are written at once, one on each core, and weighed.
    AppDigest old;
    SideSizes oldSizes;
    std::thread other([&] {
        old = digestApp(before);
        oldSizes = sizesOf(before);
    });
    const AppDigest now = digestApp(after);
    const SideSizes newSizes = sizesOf(after);
    other.join();

    AppComparison comparison;
    std::vector<const std::string*> descriptors;
    for (const auto& [descriptor, digest] : old)
        descriptors.push_back(&descriptor);
    for (const auto& [descriptor, digest] : now) {
        if (!old.count(descriptor))
            descriptors.push_back(&descriptor);
    }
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
        if (was != old.end()) {
            change.oldDex = was->second.dex;
            change.oldClass = was->second.classIndex;
        }
        if (is != now.end()) {
            change.newDex = is->second.dex;
            change.newClass = is->second.classIndex;
        }
        const auto modelOf = [](const AppFile& app, const ClassDigest& digest) -> const DexModel& {
            return app.dexFiles[size_t(digest.dex)].model();
        };
        if (is == now.end()) {
            change.change = Change::Removed;
            allMembers(was->second, modelOf(before, was->second), Change::Removed, change, comparison);
        } else if (was == old.end()) {
            change.change = Change::Added;
            allMembers(is->second, modelOf(after, is->second), Change::Added, change, comparison);
        } else {
            change.headerChanged = was->second.header != is->second.header;
            const bool members = compareMembers(was->second, modelOf(before, was->second), is->second,
                                                modelOf(after, is->second), change, comparison);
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
