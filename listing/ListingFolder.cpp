#include "listing/ListingFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>

#include <algorithm>

namespace corvane {

namespace {

// Most file systems refuse names longer than 255 bytes.
constexpr int kMaxFileNameBytes = 255;

bool isValidUtf8(const std::string& bytes)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    const QString text = QString::fromUtf8(raw);
    return text.toUtf8() == raw;
}

bool canWriteIn(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".corvane-XXXXXX")));
    return probe.open();
}

} // namespace

Expected<void> ListingFolder::UseFolder(const QString& folder)
{
    RemoveWritten();
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    madeDir = !QFileInfo(absolute).exists();
    if (!QDir().mkpath(absolute) || !canWriteIn(absolute)) {
        madeDir = false;
        return Error{QStringLiteral("cannot write listings to %1").arg(absolute).toStdString()};
    }
    dir = absolute;
    return {};
}

Expected<QString> ListingFolder::PrepareBeside(const QString& dexPath)
{
    const QString beside = QDir(QFileInfo(dexPath).absolutePath()).filePath(QStringLiteral("ulk"));
    if (UseFolder(beside))
        return QString();

    QTemporaryDir temporary(QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-XXXXXX")));
    if (temporary.isValid()) {
        temporary.setAutoRemove(false);
        if (UseFolder(temporary.path())) {
            madeDir = true;
            return dir;
        }
        QDir().rmdir(temporary.path());
    }
    dir.clear();
    return Error{QStringLiteral("listings cannot be written: neither %1 nor a folder under %2 can be written")
                     .arg(beside, QDir::tempPath())
                     .toStdString()};
}

QString ListingFolder::FileNameFor(uint32_t classIndex, const std::string& className)
{
    QString name;
    const bool controlCharacters = std::any_of(className.begin(), className.end(),
                                               [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
    const bool usable = !className.empty() && className.size() + 4 <= size_t(kMaxFileNameBytes)
        && className.find('/') == std::string::npos && className.find('\\') == std::string::npos
        && !controlCharacters && isValidUtf8(className);
    if (usable)
        name = QString::fromUtf8(className.data(), qsizetype(className.size())) + QStringLiteral(".ulk");
    // Names are compared without case, so that two classes never share a file
    // on a file system that ignores case either.
    if (name.isEmpty() || usedNames.contains(name.toCaseFolded())) {
        // Keep a readable start of the class name, then make it unique.
        QString start = QString::fromUtf8(className.data(), qsizetype(std::min<size_t>(className.size(), 120)));
        start.replace(QLatin1Char('/'), QLatin1Char('_'));
        start.replace(QLatin1Char('\\'), QLatin1Char('_'));
        start.remove(QChar(QChar::ReplacementCharacter));
        for (QChar& c : start) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QLatin1Char('_');
        }
        while (start.toUtf8().size() > 120)
            start.chop(1);
        name = QStringLiteral("%1~%2.ulk").arg(start).arg(classIndex);
        for (int extra = 2; usedNames.contains(name.toCaseFolded()); ++extra)
            name = QStringLiteral("%1~%2~%3.ulk").arg(start).arg(classIndex).arg(extra);
    }
    usedNames.insert(name.toCaseFolded());
    return name;
}

QString ListingFolder::Reserve(uint32_t classIndex, const std::string& className)
{
    if (dir.isEmpty())
        return {};
    const QString path = dir + QLatin1Char('/') + FileNameFor(classIndex, className);
    written << path;
    return path;
}

void ListingFolder::RemoveWritten()
{
    for (const QString& path : std::as_const(written))
        QFile::remove(path);
    if ((madeDir || !written.isEmpty()) && !dir.isEmpty())
        QDir().rmdir(dir);  // fails, as it should, when anything else is left in it
    written.clear();
    usedNames.clear();
    madeDir = false;
    dir.clear();
}

} // namespace corvane
