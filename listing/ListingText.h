// Reading a class listing back: lines split at line ends, layout markers
// taken off, extra comments set aside, rows classed for colouring. The viewer
// and the string usage search read listings through this one reader.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

namespace corvane {

enum class RowKind : unsigned char {
    Plain,
    Heading,       // class line or method head: listed in the method box
    BlockComment,  // inside /* ... */
    LineComment,   // starts with //
};

struct ListingRow {
    QString text;          // indentation, then the line without its marker
    QString extraComment;  // empty when the line has none
    RowKind kind = RowKind::Plain;
    QString heading;       // for headings: the text after the marker, without the indentation
};

// Decodes the listing's MUTF-8 bytes for display and splits them into lines:
// carriage returns are dropped and every line feed ends a line, keeping empty
// pieces, so k lines ended by CR LF give k + 1 lines.
QStringList SplitListingLines(const QByteArray& bytes);

// Indices of the lines (split as SplitListingLines splits) whose decoded text
// contains needle, case-sensitive, each line once. Searches the bytes: the
// needle is encoded as the listing stores text, so no line is decoded.
QList<int> FindLinesContaining(const QByteArray& listing, const QString& needle);

// Calls row(ListingRow&&) for every line, in order.
void ParseListing(const QByteArray& bytes, const std::function<void(ListingRow&&)>& row);
std::vector<ListingRow> ParseListing(const QByteArray& bytes);

} // namespace corvane
