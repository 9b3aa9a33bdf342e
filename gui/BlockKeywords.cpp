#include "gui/BlockKeywords.h"

#include <QtCore/QString>

namespace corvane {

namespace {

bool isBlockKeyword(QStringView word)
{
    static const char* const kKeywords[] = {"if",    "else",    "while",     "do",      "switch",
                                            "case",  "default", "try",       "catch",   "catch-all",
                                            "finally", "break", "continue",  "goto"};
    for (const char* keyword : kKeywords) {
        if (word == QLatin1String(keyword))
            return true;
    }
    return false;
}

int skipBlanks(QStringView text, int at)
{
    while (at < text.size() && text[at] == QLatin1Char(' '))
        ++at;
    return at;
}

// The end of the word at at: letters and the hyphen of catch-all.
int wordEnd(QStringView text, int at)
{
    while (at < text.size() && (text[at].isLetter() || (text[at] == QLatin1Char('-') && at > 0 && text[at - 1].isLetter())))
        ++at;
    return at;
}

// Whether what follows a word lets it be a keyword: the row's end, a
// condition, a block, the statement's end or a case's colon; not a value
// given to a name that reads like one, nor a member of it.
bool endsKeyword(QStringView text, int end)
{
    if (end == text.size())
        return true;
    const QChar next = text[end];
    if (next == QLatin1Char(' ')) {
        const int after = skipBlanks(text, end);
        return after == text.size() || (text[after] != QLatin1Char('=') && text[after] != QLatin1Char('.'));
    }
    return next == QLatin1Char('(') || next == QLatin1Char('{') || next == QLatin1Char(';') || next == QLatin1Char(':');
}

// After the parenthesis at open, the position past the one that closes it;
// text.size() when none does.
int pastCondition(QStringView text, int open)
{
    int depth = 0;
    for (int at = open; at < text.size(); ++at) {
        if (text[at] == QLatin1Char('('))
            ++depth;
        else if (text[at] == QLatin1Char(')') && --depth == 0)
            return at + 1;
        else if (text[at] == QLatin1Char('"'))
            return int(text.size());  // a string in a condition: no keyword after it is looked for
    }
    return int(text.size());
}

} // namespace

std::vector<TextSpan> BlockKeywords(QStringView text)
{
    std::vector<TextSpan> spans;
    int at = skipBlanks(text, 0);
    if (at < text.size() && text[at] == QLatin1Char('}'))
        at = skipBlanks(text, at + 1);
    while (at < text.size()) {
        const int end = wordEnd(text, at);
        const QStringView word = text.mid(at, end - at);
        if (end == at || !isBlockKeyword(word) || !endsKeyword(text, end))
            break;
        spans.push_back({at, end - at});
        at = skipBlanks(text, end);
        if (word == QLatin1String("if") || word == QLatin1String("while")) {
            if (at >= text.size() || text[at] != QLatin1Char('('))
                break;
            at = skipBlanks(text, pastCondition(text, at));
        } else if (word == QLatin1String("case") || word == QLatin1String("default")) {
            const int colon = int(text.indexOf(QLatin1Char(':'), at));
            if (colon < 0)
                break;
            at = skipBlanks(text, colon + 1);  // a case that jumps: "case 0x1: goto _c;"
        } else if (word != QLatin1String("else")) {
            break;  // "else if": one more
        }
    }
    return spans;
}

} // namespace corvane
