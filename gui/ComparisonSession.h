// Two versions of an app side by side: both kept open, what changed between
// them, and the listing of any class of either side, written when asked.
#pragma once

#include "app/AppFile.h"
#include "base/Expected.h"
#include "diff/AppComparison.h"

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

private:
    QString older, newer;
    AppFile olderApp, newerApp;
    AppComparison result;
};

} // namespace corvane
