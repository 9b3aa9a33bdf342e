// Loading DEX bytes in tests: the bytes stay with the loaded model, since
// listings are written from them.
#pragma once

#include "dex/DexLoader.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace testsupport {

struct LoadedBytes {
    explicit LoadedBytes(const QByteArray& data) : bytes(data), result(corvane::LoadDexFile(view())) {}

    corvane::ByteView view() const
    {
        return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    }
    bool ok() const { return result.ok(); }
    QString error() const { return result.ok() ? QString() : QString::fromStdString(result.error()); }
    const corvane::DexModel& model() const { return *result->model; }

    QByteArray bytes;
    corvane::Expected<corvane::LoadedDex> result;
};

inline corvane::ByteView viewOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

} // namespace testsupport
