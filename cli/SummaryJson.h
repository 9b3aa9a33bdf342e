// corvane-dump --summary: an app's overview as one JSON object, with the
// field names README documents; they stay stable for scripts.
#pragma once

#include "apk/AppOverview.h"

#include <nlohmann/json.hpp>

#include <string>

nlohmann::json SummaryJson(const std::string& file, const corvane::AppOverview& overview);
