// corvane-dump --compare OLD NEW [--json]: what changed between two versions
// of an app, as lines of text or as one JSON object.
#pragma once

#include "diff/AppComparison.h"

#include <nlohmann/json.hpp>

#include <string>

// One line per added, removed or changed class ("+", "-", "~"), the changed
// classes' members indented below them, the totals and the size deltas.
std::string ComparisonText(const corvane::AppComparison& comparison);
nlohmann::json ComparisonJson(const std::string& before, const std::string& after,
                              const corvane::AppComparison& comparison);
