// Where comments and bookmarks stand, between an anchor (a class line, a
// field or method head, an instruction of a method by its code address) and
// the row of a class's listing that shows it, both ways, through the rows the
// writer recorded. An anchor the app no longer has (after a new release) is
// stale: it is shown as such, never dropped.
#pragma once

#include "refs/AppReferences.h"
#include "session/Project.h"
#include "translator/ListingRows.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

class AppSession;
class ClassHierarchy;

// The anchor of a row of the listing of a class with these rows; nothing for
// a row that shows no class line, member head or instruction.
std::optional<Anchor> AnchorAtRow(const AppSession& app, ClassRef shown, const ClassRows& rows, uint32_t row);
// The row of the listing of a class with these rows that shows the anchor.
std::optional<uint32_t> RowOfAnchor(const AppSession& app, ClassRef shown, const ClassRows& rows, const Anchor& at);
// Where the app shows the anchor; nothing when it is stale.
std::optional<Location> LocationOfAnchor(const AppSession& app, const Anchor& at);
// Whether the app no longer has the class or member the anchor stands on.
bool IsStale(const AppSession& app, const Anchor& at);
bool IsStale(const ClassHierarchy& classes, const Anchor& at);

// What the project notes on one row of a class's listing.
struct NotedRow {
    uint32_t row = 0;
    std::string comment;
    bool bookmarked = false;
    std::string originalName;  // the file's own name of what the row defines, when the project gives another
};
// The noted rows of the listing of a class with these rows, in row order.
std::vector<NotedRow> NotesOnRows(const AppSession& app, ClassRef shown, const ClassRows& rows, const Project& project);

} // namespace corvane
