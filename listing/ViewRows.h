// The rows of a class's listing file matched with the rows of the same class
// shown another way (its method bodies structured), both ways. Everything
// that names a row by its number in the listing file (a usage, a definition,
// a search hit, a place in the history) finds its row on screen through
// this, and the row on screen its row in the file.
//
// Rows are matched by what they are, as the writer recorded them: the rows
// outside method bodies (class line, fields, method heads and braces, the
// rows between methods) are the same in both, in the same order; a row in a
// body by its method and the code address of the instruction it shows,
// rather of the same role; a try's first row and a catch of a type by their
// order in the body. A row that shows no instruction (a loop's head, an
// else, a brace) stands for the next row of its body that matches.
#pragma once

#include "translator/ListingRows.h"

#include <cstdint>
#include <vector>

namespace corvane {

class ViewRows {
public:
    // Each row stands for the row of the same number.
    ViewRows() = default;
    // fileRows: the rows of the listing file; shownRows: those of the class shown.
    ViewRows(const ClassRows& fileRows, const ClassRows& shownRows);

    // The row on screen that shows what the file's row shows.
    uint32_t ShownRow(uint32_t fileRow) const { return Look(fileToShown, fileRow); }
    // The row of the file that shows what the row on screen shows.
    uint32_t FileRow(uint32_t shownRow) const { return Look(shownToFile, shownRow); }

private:
    static uint32_t Look(const std::vector<uint32_t>& map, uint32_t row);

    std::vector<uint32_t> fileToShown;
    std::vector<uint32_t> shownToFile;
};

} // namespace corvane
