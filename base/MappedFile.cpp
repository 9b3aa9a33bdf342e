#include "base/MappedFile.h"

#include <QtCore/QFile>

#include <sys/mman.h>

namespace corvane {

Expected<MappedFile> MappedFile::Open(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cannot open %1: %2").arg(path, file->errorString()).toStdString()};
    const qint64 size = file->size();
    if (size == 0)
        return Error{QStringLiteral("%1 is empty").arg(path).toStdString()};
    uchar* base = file->map(0, size);
    if (!base)
        return Error{QStringLiteral("cannot map %1: %2").arg(path, file->errorString()).toStdString()};
    return MappedFile(std::move(file), ByteView{base, size_t(size)});
}

MappedFile::MappedFile(std::unique_ptr<QFile> file, ByteView view)
    : file(std::move(file))
    , view(view)
{
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : file(std::move(other.file))
    , view(other.view)
{
    other.view = {};
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        Unmap();
        file = std::move(other.file);
        view = other.view;
        other.view = {};
    }
    return *this;
}

MappedFile::~MappedFile() { Unmap(); }

void MappedFile::DropResidentPages() const
{
    if (view.data)
        madvise(const_cast<uint8_t*>(view.data), view.size, MADV_DONTNEED);
}

void MappedFile::Unmap()
{
    if (file && view.data)
        file->unmap(const_cast<uchar*>(view.data));
    view = {};
}

} // namespace corvane
