// The words of the listing format that its writers and its readers share: the
// markers that start lines and frame extra comments, the line end, and the
// "bad data" words that mark damage. Nothing else spells them.
#pragma once

#include "base/EscapedText.h"
#include "base/TextFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// Markers at position 0 of a line, before its indentation: file text never
// stands there, so a name of the file cannot pass for one.
inline constexpr std::string_view kClassMarker = "<DEF_CLASS>";
inline constexpr std::string_view kClassStartMarker = "<DEF_CLASS_START>";
inline constexpr std::string_view kClassEndMarker = "<DEF_CLASS_END>";
inline constexpr std::string_view kMethodMarker = "<DEF_METHOD>";
// An extra comment stands between these two at the start of its line.
inline constexpr std::string_view kExtraCommentOpen = "<DEF_EXTRA_COMMENT>";
inline constexpr std::string_view kExtraCommentClose = "<_DEF_EXTRA_COMMENT>";

inline constexpr std::string_view kLineEnd = "\r\n";

// Ends the extra comment whose text starts at textStart. The file's names in
// that text could hold the closing marker, which would end the comment early
// and move the rest into the row; such a marker gets a backslash after its "<".
inline void CloseExtraComment(std::string& out, size_t textStart)
{
    for (size_t at = textStart; (at = out.find(kExtraCommentClose, at)) != std::string::npos; at += 2)
        out.insert(at + 1, 1, '\\');
    out += kExtraCommentClose;
}

// What a user searches the listings for to find every damaged item.
inline constexpr std::string_view kBadDataWords = "bad data";

// "bad data: <what> at 0x<offset>": damage found at a file offset.
inline void AppendBadDataAt(std::string& out, std::string_view what, uint64_t offset)
{
    out += kBadDataWords;
    out += ": ";
    out += what;
    out += " at 0x";
    AppendHexDigits(out, offset, HexCase::Lower);
}

// "// bad data: <what> at 0x<offset>" and the line end: damage on a line of its own.
inline void AppendBadDataLine(std::string& out, std::string_view what, uint64_t offset)
{
    out += "// ";
    AppendBadDataAt(out, what, offset);
    out += kLineEnd;
}

// "/* bad data: <what> at 0x<offset> */": damage inside a line that stays open.
inline void AppendBadDataComment(std::string& out, std::string_view what, uint64_t offset)
{
    out += "/* ";
    AppendBadDataAt(out, what, offset);
    out += " */";
}

// "/* bad data: <what> 0x<value> */": an index or value that names nothing.
inline void AppendBadValue(std::string& out, std::string_view what, uint64_t value)
{
    out += "/* ";
    out += kBadDataWords;
    out += ": ";
    out += what;
    out += " 0x";
    AppendHexDigits(out, value, HexCase::Lower);
    out += " */";
}

// "/* bad data: <what> */": damage that has no place of its own to name.
inline void AppendBadData(std::string& out, std::string_view what)
{
    out += "/* ";
    out += kBadDataWords;
    out += ": ";
    out += what;
    out += " */";
}

inline std::string BadValueText(std::string_view what, uint64_t value)
{
    std::string text;
    AppendBadValue(text, what, value);
    return text;
}

} // namespace corvane
