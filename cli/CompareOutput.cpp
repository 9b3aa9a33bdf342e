/*
 * Turns a finished comparison of two apps into output: ComparisonText gives lines for a reader,
 * ComparisonJson one object for scripts. Both walk the class, member, DEX and package lists in the
 * order the comparison holds them, and take the totals from its own counters instead of counting
 * the lists. Names from the apps pass through PrintableText on the way out.
 */
#include "cli/CompareOutput.h"

#include "base/TextFormat.h"

#include <cstdio>

namespace {

using nlohmann::json;

// Whatever is neither Added nor Removed falls to "~", so a new Change value would show as a change
// until it has a case both here and in word().
const char* mark(corvane::Change change)
{
    switch (change) {
    case corvane::Change::Added: return "+";
    case corvane::Change::Removed: return "-";
    default: return "~";
    }
}

const char* word(corvane::Change change)
{
    switch (change) {
    case corvane::Change::Added: return "added";
    case corvane::Change::Removed: return "removed";
    default: return "changed";
    }
}

// Has no line end, because ComparisonText joins three of these with "; " on one line.
std::string counts(const char* what, const corvane::ChangeCounts& c)
{
    return std::string(what) + ": " + std::to_string(c.added) + " added, " + std::to_string(c.removed)
        + " removed, " + std::to_string(c.changed) + " changed";
}

std::string signedNumber(int64_t value)
{
    // to_string brings the minus itself, so only the plus is added: 12 gives "+12", -3 gives "-3"
    // and 0 stays "0".
    return (value > 0 ? "+" : "") + std::to_string(value);
}

std::string deltaLine(const char* what, const char* unnamed, const corvane::SizeDelta& delta)
{
    // An empty name is replaced by the caller's placeholder, so a line reads "package (default
    // package): +120 bytes, -1 methods, 0 fields".
    return std::string(what) + " " + (delta.name.empty() ? std::string(unnamed) : corvane::PrintableText(delta.name))
        + ": " + signedNumber(delta.bytes) + " bytes, " + signedNumber(delta.methods) + " methods, "
        + signedNumber(delta.fields) + " fields\n";
}

json countsJson(const corvane::ChangeCounts& c)
{
    return json{{"added", c.added}, {"removed", c.removed}, {"changed", c.changed}};
}

json deltasJson(const std::vector<corvane::SizeDelta>& deltas)
{
    // Starting from array() makes an empty list come out as [], where a default json would be
    // null.
    json array = json::array();
    for (const corvane::SizeDelta& delta : deltas)
        array.push_back(json{{"name", corvane::PrintableText(delta.name)},
                             {"bytes", delta.bytes},
                             {"methods", delta.methods},
                             {"fields", delta.fields}});
    return array;
}

} // namespace

std::string ComparisonText(const corvane::AppComparison& comparison)
{
    std::string out;
    for (const corvane::ClassChange& change : comparison.classes) {
        out += std::string(mark(change.change)) + " class " + corvane::PrintableText(change.descriptor);
        out += change.headerChanged ? " (class line or annotations)\n" : "\n";
        if (change.change != corvane::Change::Changed)
            continue;  // an added or removed class brings or takes all its members
        // The four spaces keep a member's mark apart from a class's, which stands at the start of
        // its line.
        for (const corvane::MemberChange& member : change.members)
            out += std::string("    ") + mark(member.change) + (member.isMethod ? " method " : " field ")
                + corvane::PrintableText(member.name) + "\n";
    }
    out += counts("classes", comparison.classCounts) + "; " + counts("methods", comparison.methodCounts) + "; "
        + counts("fields", comparison.fieldCounts) + "\n";
    for (const corvane::SizeDelta& delta : comparison.dexFiles)
        out += deltaLine("dex", "(the DEX file)", delta);
    for (const corvane::SizeDelta& delta : comparison.packages)
        out += deltaLine("package", "(default package)", delta);
    return out;
}

json ComparisonJson(const std::string& before, const std::string& after, const corvane::AppComparison& comparison)
{
    json classes = json::array();
    for (const corvane::ClassChange& change : comparison.classes) {
        // Members are written for added and removed classes too, if the comparison holds them; the
        // text form skips those.
        json members = json::array();
        for (const corvane::MemberChange& member : change.members)
            members.push_back(json{{"change", word(member.change)},
                                   {"kind", member.isMethod ? "method" : "field"},
                                   {"name", corvane::PrintableText(member.name)}});
        classes.push_back(json{{"change", word(change.change)},
                               {"class", corvane::PrintableText(change.descriptor)},
                               {"package", corvane::PrintableText(change.package)},
                               {"classLineChanged", change.headerChanged},
                               {"members", members}});
    }
    // The two paths go in as given, without PrintableText; printJson's replace handler deals with
    // bytes that are not UTF-8. Keys come out sorted by name, not in this order.
    return json{
        {"old", before},
        {"new", after},
        {"classes", classes},
        {"totals", json{{"classes", countsJson(comparison.classCounts)},
                               {"methods", countsJson(comparison.methodCounts)},
                               {"fields", countsJson(comparison.fieldCounts)}}},
        {"dexFiles", deltasJson(comparison.dexFiles)},
        {"packages", deltasJson(comparison.packages)},
    };
}
