/*
 * Keeps two stacks of places, nearest at the back. With A and B behind and C current, Back returns
 * B and puts C ahead; Forward from B reverses that.
 */
#include "gui/NavigationHistory.h"

namespace corvane {

void NavigationHistory::Leave(const Location& from)
{
    ahead.clear();
    // Jumping to where one already is leaves nothing to come back to.
    if (!behind.empty() && behind.back() == from)
        return;
    if (behind.size() == kMostPlaces)
        behind.erase(behind.begin());
    behind.push_back(from);
}

std::optional<Location> NavigationHistory::Back(const Location& current)
{
    if (behind.empty())
        return std::nullopt;
    const Location to = behind.back();
    behind.pop_back();
    ahead.push_back(current);
    return to;
}

std::optional<Location> NavigationHistory::Forward(const Location& current)
{
    if (ahead.empty())
        return std::nullopt;
    const Location to = ahead.back();
    ahead.pop_back();
    // No size check is needed: Back and Forward only move one entry across, so both stacks
    // together stay within kMostPlaces.
    behind.push_back(current);
    return to;
}

void NavigationHistory::Clear()
{
    behind.clear();
    ahead.clear();
}

} // namespace corvane
