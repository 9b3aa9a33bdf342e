// A file mapped read-only. The mapping goes away with the object; nothing may
// keep a pointer into it.
#pragma once

#include "base/ByteReader.h"
#include "base/Expected.h"

#include <QtCore/QString>

#include <memory>

class QFile;

namespace corvane {

class MappedFile {
public:
    // The whole file mapped, or why it could not be: it cannot be opened,
    // it is empty, or it cannot be mapped.
    static Expected<MappedFile> Open(const QString& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    ByteView bytes() const { return view; }
    // Lets the system take back the pages read so far; they are read again
    // from the file when used again.
    void DropResidentPages() const;

private:
    MappedFile(std::unique_ptr<QFile> file, ByteView view);
    void Unmap();

    std::unique_ptr<QFile> file;
    ByteView view;
};

} // namespace corvane
