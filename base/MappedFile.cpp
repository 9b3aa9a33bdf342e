/*
 * Open turns a path into a private read-only mapping and records its address and size in one
 * ByteView. That view is the only mark of ownership: a null data pointer means there is nothing to
 * unmap. Moving hands the view over and empties the source, so two objects never unmap the same
 * range.
 */
#include "base/MappedFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

Error failure(const std::string& what, int error) { return Error{what + ": " + std::strerror(error)}; }

} // namespace

Expected<MappedFile> MappedFile::Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure("cannot open " + path, errno);
    struct stat status {};
    const bool statted = ::fstat(fd, &status) == 0;
    // errno is copied before close, which may overwrite it; the mmap failure below needs the same
    // order.
    const int statError = errno;
    if (!statted || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return failure("cannot open " + path, statted ? EISDIR : statError);
    }
    // mmap refuses a length of zero, so an empty file gets its own message.
    if (status.st_size == 0) {
        ::close(fd);
        return Error{path + " is empty"};
    }
    void* base = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapError = errno;
    ::close(fd);  // the mapping keeps the file
    if (base == MAP_FAILED)
        return failure("cannot map " + path, mapError);
    return MappedFile(ByteView{static_cast<const uint8_t*>(base), size_t(status.st_size)});
}

MappedFile::MappedFile(MappedFile&& other) noexcept : view(other.view) { other.view = {}; }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        // The old mapping must go before view is overwritten, or its address would be lost.
        Unmap();
        view = other.view;
        other.view = {};
    }
    return *this;
}

MappedFile::~MappedFile() { Unmap(); }

void MappedFile::DropResidentPages() const
{
    if (view.data)
        ::madvise(const_cast<uint8_t*>(view.data), view.size, MADV_DONTNEED);
}

void MappedFile::Unmap()
{
    if (view.data)
        ::munmap(const_cast<uint8_t*>(view.data), view.size);
    view = {};
}

} // namespace corvane
