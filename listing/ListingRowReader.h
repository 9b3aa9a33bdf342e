// The text of single rows of listing files, as the listing shows them, for
// lists that quote rows of many listings: a usage list shows a few dozen at a
// time. The last few files read are kept with where their lines start.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <list>
#include <vector>

namespace corvane {

class ListingRowReader {
public:
    // The row's text without its indentation, marker or extra comment; empty
    // when the file cannot be read or has no such row.
    QString RowText(const QString& path, uint32_t row);
    void Clear() { files.clear(); }

private:
    struct ReadFile {
        QString path;
        QByteArray bytes;
        std::vector<uint32_t> lineStarts;
    };
    const ReadFile* Read(const QString& path);

    static constexpr size_t kFilesKept = 8;
    std::list<ReadFile> files;  // the most recently used first
};

} // namespace corvane
