// Two versions of an app side by side: both kept open, what changed between
// them, and the listing of any class of either side, written when asked.
#pragma once

#include "app/AppFile.h"
#include "base/Expected.h"
#include "diff/AppComparison.h"
#include "listing/ClassListings.h"
#include "refs/AppReferences.h"

#include <QtCore/QString>

#include <memory>
#include <string>

namespace corvane {

class ComparisonSession {
public:
    // The older version at olderPath against the newer at newerPath.
    static Expected<std::unique_ptr<ComparisonSession>> Open(const QString& olderPath, const QString& newerPath);

    const AppComparison& comparison() const { return result; }
    const QString& olderPath() const { return older; }
    const QString& newerPath() const { return newer; }
    // The listing of class classIndex of DEX file dex, as the listing files hold it.
    std::string ClassText(bool newerSide, int dex, uint32_t classIndex) const;

    // What the older version's listings refer to and define, recorded the
    // first time it is asked for: the older side's definitions and usages.
    const AppReferences& OlderReferences();
    // Where a side defines the class of descriptor: DEX file and class; nothing when it does not.
    std::optional<std::pair<int, uint32_t>> FindClass(bool newerSide, const std::string& descriptor) const;

private:
    QString older, newer;
    AppFile olderApp, newerApp;
    AppComparison result;
    std::vector<ClassListingsResult> olderListings;
    std::unique_ptr<AppReferences> olderReferences;
};

} // namespace corvane
