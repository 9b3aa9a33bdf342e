// Helpers shared by the tests: fixture files, byte patches, temporary copies.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

namespace testsupport {

// Windows made by a test keep their settings and their cache of listings in
// a folder of that test run, never in the user's, and start from none.
struct PrivateSettings {
    PrivateSettings()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.path() + QStringLiteral("/cache")));
    }
    QTemporaryDir folder;
};
inline PrivateSettings privateSettings;

// What earlier windows of the run stored, forgotten.
inline void ForgetWindowSettings()
{
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Corvane")).clear();
}

inline QString realFixture(const QString& name)
{
    return QStringLiteral(CORVANE_REAL_FIXTURES "/") + name;
}

inline QStringList realFixtureNames()
{
    return QDir(QStringLiteral(CORVANE_REAL_FIXTURES)).entryList({QStringLiteral("*.dex")}, QDir::Files, QDir::Name);
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline quint32 u32At(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

inline void putU32(QByteArray& bytes, qsizetype offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

inline void putU16(QByteArray& bytes, qsizetype offset, quint16 value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

// Header fields by their offset in header_item.
enum HeaderOffset : qsizetype {
    kMagic = 0, kChecksum = 8, kSignature = 12, kFileSize = 32, kHeaderSize = 36, kEndianTag = 40,
    kMapOff = 52, kStringIdsSize = 56, kStringIdsOff = 60, kTypeIdsSize = 64, kTypeIdsOff = 68,
    kProtoIdsSize = 72, kProtoIdsOff = 76, kFieldIdsSize = 80, kFieldIdsOff = 84, kMethodIdsSize = 88,
    kMethodIdsOff = 92, kClassDefsSize = 96, kClassDefsOff = 100,
};

} // namespace testsupport
