// A DEX file on disk, mapped and loaded: what the window and the headless
// tool open. The mapping lives as long as this object, so listings can be
// written from the file's own bytes.
#pragma once

#include "base/Expected.h"
#include "base/MappedFile.h"
#include "dex/DexLoader.h"

#include <QtCore/QString>

namespace corvane {

struct DexFile {
    MappedFile mapping;
    LoadedDex loaded;

    ByteView bytes() const { return mapping.bytes(); }
    const DexModel& model() const { return *loaded.model; }
};

// The file at path, or why it cannot be opened (it cannot be read, or it is
// refused as a DEX file).
inline Expected<DexFile> OpenDexFile(const QString& path)
{
    Expected<MappedFile> mapping = MappedFile::Open(path);
    if (!mapping)
        return Error{mapping.error()};
    Expected<LoadedDex> loaded = LoadDexFile(mapping->bytes());
    if (!loaded)
        return Error{loaded.error()};
    return DexFile{std::move(*mapping), std::move(*loaded)};
}

} // namespace corvane
