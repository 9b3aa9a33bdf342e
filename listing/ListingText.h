// Reading a class listing back: lines split at line ends, layout markers
// taken off, extra comments set aside, rows classed for colouring. The viewer
// and the searches read listings through this one reader.
#pragma once

#include "base/Expected.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <string_view>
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

// The bytes of the listing file at path as text, whether the file is text or
// compressed (listing/ListingFile.h), or why it cannot be read.
Expected<QByteArray> ReadListingText(const QString& path);

// Decodes the listing's MUTF-8 bytes for display and splits them into lines:
// carriage returns are dropped and every line feed ends a line, keeping empty
// pieces, so k lines ended by CR LF give k + 1 lines.
QStringList SplitListingLines(const QByteArray& bytes);

// Calls row(ListingRow&&) for every line, in order.
void ParseListing(const QByteArray& bytes, const std::function<void(ListingRow&&)>& row);
std::vector<ListingRow> ParseListing(const QByteArray& bytes);

// The same for a part of a listing that starts at a line start, so that two
// threads can each parse half of a long one. blockCommentOpen is whether a
// block comment is open where the part begins: BlockCommentOpenAfter of
// everything before it.
void ParseListingPart(const char* data, size_t length, bool blockCommentOpen,
                      const std::function<void(ListingRow&&)>& sink);
bool BlockCommentOpenAfter(const char* data, size_t length);

// Where the parts of one line lie in the listing's bytes, so that a viewer
// can decode a row only when it is shown. Offsets count from the line's base
// (see ScanListingPart).
struct LineSpan {
    size_t lineStart = 0;        // base - data, when the bytes are the listing's own
    uint32_t indent = 0;         // blanks at base
    uint32_t textStart = 0;      // the row text after the indentation starts here...
    uint32_t textLength = 0;     // ...and is this long
    uint32_t commentStart = 0;   // the extra comment, when commentStart is not 0
    uint32_t commentLength = 0;
    RowKind kind = RowKind::Plain;
    bool ownBytes = false;       // base is a copy without carriage returns: decode it now
    QString text(const char* base) const;
};

// Classes one line, given without its line end and without carriage returns;
// the span's offsets count from the line's start. inBlockComment says whether
// a block comment is open before the line, and then after it.
LineSpan ScanListingLine(std::string_view line, bool& inBlockComment);

// Classes every line of a part, calling sink(span, base) with the bytes of the
// line at base. Returns whether a block comment is open at the part's end.
bool ScanListingPart(const char* data, size_t length, bool blockCommentOpen,
                     const std::function<void(const LineSpan&, const char*)>& sink);

} // namespace corvane
