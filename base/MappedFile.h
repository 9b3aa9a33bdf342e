// A file mapped read-only. The mapping goes away with the object; nothing may
// keep a pointer into it.
#pragma once

#include "base/ByteReader.h"
#include "base/Expected.h"

#include <string>

namespace corvane {

class MappedFile {
public:
    // The whole file at path (the file system's bytes, UTF-8 here) mapped, or
    // why it could not be: it cannot be opened, is a folder, is empty, or
    // cannot be mapped.
    static Expected<MappedFile> Open(const std::string& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    ByteView bytes() const { return view; }
    // Lets the system take back the pages read so far; they are read again
    // from the file when used again.
    void DropResidentPages() const;

private:
    explicit MappedFile(ByteView view) : view(view) {}
    void Unmap();

    ByteView view;
};

} // namespace corvane
