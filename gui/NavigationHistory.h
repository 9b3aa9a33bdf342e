// Where the user was before each jump, to walk back and forth: a jump from
// one place to another remembers the place it left; going back returns there
// and remembers where it came from, for going forward again.
#pragma once

#include "refs/AppReferences.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace corvane {

class NavigationHistory {
public:
    // A long session forgets its oldest places.
    static constexpr size_t kMostPlaces = 1000;

    // A jump leaves from: the places ahead are forgotten.
    void Leave(const Location& from);
    // Where Back goes from current, which Forward then returns to; nothing at the start.
    std::optional<Location> Back(const Location& current);
    // Where Forward goes from current, which Back then returns to; nothing at the end.
    std::optional<Location> Forward(const Location& current);
    void Clear();

    bool canGoBack() const { return !behind.empty(); }
    bool canGoForward() const { return !ahead.empty(); }

private:
    std::vector<Location> behind;  // the most recent last
    std::vector<Location> ahead;   // the nearest last
};

} // namespace corvane
