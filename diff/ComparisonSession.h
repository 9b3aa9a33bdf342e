// Two versions of an app side by side: both kept open, what changed between
// them, and any class of either side with its rows, written when asked.
#pragma once

#include "base/Expected.h"
#include "diff/AppComparison.h"
#include "session/AppSession.h"
#include "session/Renaming.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane {

enum class Side { Older, Newer };

class ComparisonSession {
public:
    // The older version at olderPath against the newer at newerPath.
    static Expected<std::unique_ptr<ComparisonSession>> Open(const std::string& olderPath,
                                                            const std::string& newerPath);

    const AppComparison& comparison() const { return result; }
    const AppSession& side(Side which) const { return which == Side::Older ? *older : *newer; }
    const std::string& path(Side which) const { return side(which).path(); }

    // The listing of a class of one side, with its rows; nothing for none.
    RenderedClass RenderClass(Side which, const std::optional<ClassRef>& place) const;
    // Where a side defines the class of descriptor; nothing when it does not.
    std::optional<ClassRef> FindClass(Side which, const std::string& descriptor) const
    {
        return side(which).FindClass(descriptor);
    }

    // The user's names shown on both sides, so that a class reads alike in
    // each and only what the releases changed differs.
    void ApplyNames(const Project& project, NamesShown shown);

    // What the older version's rows refer to and define, indexed the first
    // time it is asked for: the older side's definitions and usages.
    const AppReferences& OlderReferences();

private:
    std::unique_ptr<AppSession> older, newer;
    AppComparison result;
};

} // namespace corvane
