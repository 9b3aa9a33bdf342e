/*
 * Maps a whole file in the constructor, leaving either a byte view or the reason it failed, and
 * unmaps it in the destructor.
 */
#include "dex/MappedFile.h"

namespace corvane {

MappedFile::MappedFile(const QString& path)
    : file(path)
{
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return;
    }
    const qint64 size = file.size();
    if (size == 0) {
        reason = QStringLiteral("%1 is empty").arg(path);
        return;
    }
    uchar* base = file.map(0, size);
    if (!base) {
        reason = QStringLiteral("cannot map %1: %2").arg(path, file.errorString());
        return;
    }
    // The destructor and isMapped test this pointer, so each failing path returns before it.
    bytes = DexBytes{base, size_t(size)};
}

MappedFile::~MappedFile()
{
    if (bytes.data)
        file.unmap(const_cast<uchar*>(bytes.data));
}

} // namespace corvane
