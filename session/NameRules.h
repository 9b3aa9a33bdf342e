// Which names a user may give: a Java identifier for a method, field,
// parameter or local; identifiers joined by dots for a class. Nothing that
// could change how a listing reads gets in: no control character, no slash,
// no angle bracket, no blank, no keyword, nothing over 1,000 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Why name (UTF-8) cannot be a member's, parameter's or local's name; nothing when it can.
std::optional<std::string> WhyNotMemberName(std::string_view name);
// Why name cannot be a class's full name ("com.x.Payment"); nothing when it can.
std::optional<std::string> WhyNotClassName(std::string_view name);

} // namespace corvane
