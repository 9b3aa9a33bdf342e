/*
 * Decides whether a given name can stand as a Java identifier or as a dotted class name, answering
 * with the reason against it or with nothing. Both public functions check the length first, then
 * go through the name as UTF-8, character by character; the class check does this for the pieces
 * between the dots. No state is kept, and clashes with other names are not looked at here.
 */
#include "session/NameRules.h"

#include "base/Utf.h"

#include <algorithm>
#include <array>

namespace corvane {

namespace {

constexpr size_t kMostNameBytes = 1000;

// Matched whole and by case, so "new" is refused while "New" and "newer" pass.
constexpr std::array<std::string_view, 53> kKeywords = {
    "abstract", "assert",    "boolean",  "break",      "byte",      "case",         "catch",     "char",
    "class",    "const",     "continue", "default",    "do",        "double",       "else",      "enum",
    "extends",  "final",     "finally",  "float",      "for",       "goto",         "if",        "implements",
    "import",   "instanceof", "int",     "interface",  "long",      "native",       "new",       "package",
    "private",  "protected", "public",   "return",     "short",     "static",       "strictfp",  "super",
    "switch",   "synchronized", "this",  "throw",      "throws",    "transient",    "try",       "void",
    "volatile", "while",     "true",     "false",      "null"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Why one identifier is none: it starts with a letter, '_' or '$' and goes
// on with those and digits; characters past ASCII count as letters but the
// invisible ones and the separators.
std::optional<std::string> whyNotIdentifier(std::string_view name)
{
    if (name.empty())
        return "a name cannot be empty";
    if (std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end())
        return "\"" + std::string(name) + "\" is a Java keyword";
    // DecodeUtf8At sets length to the bytes the character took, so at lands on the start of the
    // next one.
    for (size_t at = 0, length = 0; at < name.size(); at += length) {
        const char32_t c = DecodeUtf8At(name, at, length);
        if (c == kNotUtf8)
            return "a name must be UTF-8 text";
        const bool invisible = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029
            || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF;
        if (invisible)
            return "a name cannot hold a control character";
        // The test for c >= 0x80 comes first, so char(c) is reached only for ASCII and loses
        // nothing.
        const bool letter = c >= 0x80 || isAsciiLetter(char(c)) || c == '_' || c == '$';
        const bool digit = c >= '0' && c <= '9';
        if (at == 0 && !letter)
            return "a name must start with a letter, '_' or '$'";
        if (!letter && !digit) {
            const std::string shown = c < 0x80 ? std::string(1, char(c)) : std::string(name.substr(at, length));
            return "a name cannot hold '" + shown + "'";
        }
    }
    return std::nullopt;
}

std::optional<std::string> whyTooLong(std::string_view name)
{
    if (name.size() > kMostNameBytes)
        return "a name cannot be longer than " + std::to_string(kMostNameBytes) + " bytes";
    return std::nullopt;
}

} // namespace

std::optional<std::string> WhyNotMemberName(std::string_view name)
{
    if (std::optional<std::string> tooLong = whyTooLong(name))
        return tooLong;
    return whyNotIdentifier(name);
}

std::optional<std::string> WhyNotClassName(std::string_view name)
{
    if (std::optional<std::string> tooLong = whyTooLong(name))
        return tooLong;
    size_t start = 0;
    // For "com.x.Payment" the pieces start at 0, 4 and 6; the last has no dot behind it and is
    // checked after the loop. Two dots in a row, or one at either end, leave an empty piece, which
    // is refused.
    for (size_t dot; (dot = name.find('.', start)) != std::string_view::npos; start = dot + 1) {
        if (std::optional<std::string> why = whyNotIdentifier(name.substr(start, dot - start)))
            return "in \"" + std::string(name) + "\": " + *why;
    }
    // start is still 0 only when there was no dot; the reason then needs no quoted full name
    // around it.
    if (std::optional<std::string> why = whyNotIdentifier(name.substr(start)))
        return start == 0 ? why : std::optional<std::string>("in \"" + std::string(name) + "\": " + *why);
    return std::nullopt;
}

} // namespace corvane
