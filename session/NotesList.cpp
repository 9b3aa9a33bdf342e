/*
 * Flattens a project's notes into rows for display, checking them against the classes the app
 * defines. ListNotes goes through the bookmarks, then the comments, then hands the rows to
 * addStaleNames, which appends the names whose class or member is gone. Names that still match get
 * no row, nor do comments that still match but have no bookmark. ReviewLoadedNotes builds one
 * hierarchy and uses it for both the clash check and the list.
 */
#include "session/NotesList.h"

#include "dex/TypeNames.h"
#include "session/Anchors.h"
#include "session/ClassHierarchy.h"
#include "session/Renaming.h"

#include <algorithm>
#include <cstdio>

namespace corvane {

namespace {

std::string shownClass(const Project& project, const std::string& descriptor)
{
    const auto given = project.classNames.find(descriptor);
    return given != project.classNames.end() ? given->second : DescriptorToName(descriptor);
}

std::string shownMember(const std::map<MemberKey, std::string>& given, const MemberKey& member)
{
    const auto found = given.find(member);
    return found != given.end() ? found->second : member.name;
}

// "com.x.Payment", "com.x.Payment.charge()", "com.x.Payment.charge() @0012".
std::string placeOf(const Project& project, const Anchor& at)
{
    std::string place = shownClass(project, at.classDescriptor);
    if (at.kind == Anchor::Kind::Field)
        place += '.' + shownMember(project.fieldNames, at.member);
    else if (at.kind != Anchor::Kind::ClassLine)
        place += '.' + shownMember(project.methodNames, at.member) + "()";
    if (at.kind == Anchor::Kind::Code) {
        char address[16];
        // At least four hex digits, more when needed: address 18 gives " @0012". The longest, with
        // eight digits, takes 11 of the 16 bytes, its ending null included.
        std::snprintf(address, sizeof address, " @%04x", at.address);
        place += address;
    }
    return place;
}

// The place of a name the app lacks, by the file's name it was given for.
std::string memberPlace(const MemberKey& key) { return DescriptorToName(key.owner) + '.' + key.name; }

// Whether the app defines each member of one class; the members of a class
// (thousands in a resource class) are sorted once for all its keys.
class MemberCheck {
public:
    explicit MemberCheck(const ClassHierarchy& classes)
        : classes(classes)
    {
    }
    bool Has(const MemberKey& key, bool field)
    {
        // Refilled only when the class changes or the question turns from methods to fields or
        // back. Keys in mixed order still get right answers, but cost a new sort at each change. A
        // class the app lacks leaves the list empty, so none of its members is found.
        if (key.owner != owner || field != ofFields) {
            owner = key.owner;
            ofFields = field;
            members.clear();
            if (const DefinedClass* defined = classes.Find(key.owner)) {
                for (const MemberKey& member : field ? defined->fields() : defined->methods())
                    members.push_back(&member);
            }
            std::sort(members.begin(), members.end(), [](const MemberKey* a, const MemberKey* b) { return *a < *b; });
        }
        // The search needs the very order of the sort above: by the keys pointed to, not by their
        // addresses.
        return std::binary_search(members.begin(), members.end(), &key,
                                  [](const MemberKey* a, const MemberKey* b) { return *a < *b; });
    }

private:
    const ClassHierarchy& classes;
    std::string owner;
    bool ofFields = false;
    // Pointers kept between calls, so the hierarchy's member lists must stay in place as long as
    // this object is used.
    std::vector<const MemberKey*> members;
};

void addStaleNames(const ClassHierarchy& classes, const Project& project, std::vector<NoteEntry>& entries)
{
    MemberCheck defined(classes);
    const auto stale = [&](std::string place, const std::string& name) {
        entries.push_back({std::nullopt, std::move(place), {}, name, true});
    };
    for (const auto& [descriptor, name] : project.classNames) {
        if (!classes.Find(descriptor))
            stale(DescriptorToName(descriptor), name);
    }
    // The map sorts by owner first, so the methods of one class come in a single run and
    // MemberCheck sorts them once for this loop.
    for (const auto& [key, name] : project.methodNames) {
        if (!defined.Has(key, false))
            stale(memberPlace(key) + "()", name);
    }
    for (const auto& [key, name] : project.fieldNames) {
        if (!defined.Has(key, true))
            stale(memberPlace(key), name);
    }
    // A parameter counts as stale by its method alone; its index is not compared with the method's
    // type.
    for (const auto& [key, name] : project.parameterNames) {
        if (!defined.Has(key.method, false))
            stale(memberPlace(key.method) + "() parameter " + std::to_string(key.index), name);
    }
    for (const auto& [key, name] : project.localNames) {
        if (!defined.Has(key.method, false))
            stale(memberPlace(key.method) + "() local v" + std::to_string(key.reg), name);
    }
}

} // namespace

std::vector<NoteEntry> ListNotes(const ClassHierarchy& classes, const Project& project)
{
    std::vector<NoteEntry> entries;
    for (const Anchor& at : project.bookmarks) {
        // A comment on a bookmarked place goes into the bookmark's row, and the loop below skips
        // it, so one anchor does not get two rows.
        const auto comment = project.comments.find(at);
        entries.push_back({at, placeOf(project, at), comment != project.comments.end() ? comment->second : std::string(),
                           {}, IsStale(classes, at)});
    }
    for (const auto& [at, comment] : project.comments) {
        if (!project.bookmarks.count(at) && IsStale(classes, at))
            entries.push_back({at, placeOf(project, at), comment, {}, true});
    }
    addStaleNames(classes, project, entries);
    return entries;
}

LoadedNotesReview ReviewLoadedNotes(const AppSession& app, const Project& project, bool checkNames)
{
    const ClassHierarchy classes(app);
    LoadedNotesReview review;
    if (checkNames)
        review.clash = NameClash(app, classes, project);
    review.notes = ListNotes(classes, project);
    return review;
}

} // namespace corvane
