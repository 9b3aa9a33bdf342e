// diff/: two versions of an app side by side.
//
// What changed between two versions of an app, class by class and member by
// member, on the listings Corvane writes: a method changed when its listing
// differs once the names of its labels (which are byte offsets) are left
// out, so that code that only moved in the file is no change; a class
// changed when its class line, its annotations, a field or a method did.
// Classes are matched by descriptor, members by name and, for methods,
// parameter and return types. A class is the one Android runs: the first DEX
// file's that defines it.
#pragma once

#include "apk/AppOverview.h"
#include "listing/ClassRendering.h"
#include "session/AppSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

enum class Change { Added, Removed, Changed };

// A static field's initial value on each side, as its listing writes it;
// nothing on a side where the field has none.
struct InitialValues {
    std::optional<std::string> older, newer;
};

struct MemberChange {
    Change change;
    bool isMethod = false;
    std::string name;  // "count" for a field, "run(I)V" for a method
    // Its id in the older side's DEX file when it was removed, else in the newer side's.
    Target target;
    // A changed static field whose initial value changed: both values.
    std::optional<InitialValues> initialValues;
};

struct ClassChange {
    Change change;
    std::string descriptor;  // "Lcom/x/Y;"
    std::string package;     // "com.x"
    bool headerChanged = false;  // the class line or the class's annotations
    std::vector<MemberChange> members;  // fields first, then methods, each by name
    // Where the class stands on each side, to show both listings; nothing on
    // the side that lacks it.
    std::optional<ClassRef> older, newer;
};

struct ChangeCounts {
    uint32_t added = 0, removed = 0, changed = 0;
};

struct SizeDelta {
    std::string name;  // a DEX file's entry or a package
    int64_t bytes = 0, methods = 0, fields = 0;
};

struct AppComparison {
    std::vector<ClassChange> classes;  // added, removed or changed, by package and descriptor
    ChangeCounts classCounts, methodCounts, fieldCounts;
    std::vector<SizeDelta> dexFiles;   // by entry, both sides' entries
    std::vector<SizeDelta> packages;   // only those whose size changed
};

AppComparison CompareApps(const AppSession& before, const AppSession& after);

// A class's listing lines as they are compared: every label name, which is
// a byte offset, becomes "_".
std::vector<std::string> LinesWithoutLabelNames(const RenderedClass& rendered);

} // namespace corvane
