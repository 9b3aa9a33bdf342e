// A file mapped read-only for the length of one open. The mapping goes away
// with the object; nothing may keep a pointer into it.
#pragma once

#include "dex/DexModel.h"

#include <QtCore/QFile>
#include <QtCore/QString>

namespace corvane {

class MappedFile {
public:
    explicit MappedFile(const QString& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool isMapped() const { return bytes.data != nullptr; }
    const DexBytes& view() const { return bytes; }
    // Why the file could not be mapped, when it could not.
    const QString& error() const { return reason; }

private:
    QFile file;
    DexBytes bytes;
    QString reason;
};

} // namespace corvane
