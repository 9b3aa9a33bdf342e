// The keywords that begin a block or jump in a listing row, which the
// listing shows in a colour of their own.
#pragma once

#include <QtCore/QStringView>

#include <vector>

namespace corvane {

// Where a row's text (as shown: indentation, then the line) begins a block
// with a keyword: if, else, while, do, switch, case, default, try, catch,
// catch-all, finally, break, continue, goto. Keywords stand where a
// statement begins (after a closing brace too), after an if's condition and
// after a case's colon;
// a name that reads like one (a local "do" given a value) is none.
struct TextSpan {
    int start = 0;
    int length = 0;
};
std::vector<TextSpan> BlockKeywords(QStringView text);

} // namespace corvane
