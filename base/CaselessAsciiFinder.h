// Finding text in bytes with ASCII letters of either case alike, as search
// everywhere looks for a text: a pass over every listing's bytes, so it tests
// 16 places at once where the processor can.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

class CaselessAsciiFinder {
public:
    explicit CaselessAsciiFinder(std::string_view text);

    // Where the text first stands in bytes from `from` on, ASCII letters of
    // either case alike; npos for nowhere. An empty text stands at from.
    size_t Find(std::string_view bytes, size_t from = 0) const;

private:
    bool StandsAt(const char* at) const;

    std::string lowered;  // the text, its ASCII letters in lower case
};

} // namespace corvane
