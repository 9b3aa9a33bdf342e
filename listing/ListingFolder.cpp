#include "listing/ListingFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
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

ListingFolder::ListingFolder() = default;
ListingFolder::~ListingFolder() = default;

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

void ListingFolder::UseNamesOnly()
{
    RemoveWritten();
    namesOnly = true;
}

// Two running programs never share a folder: the second to open a file in
// a folder writes its listings beside the first's, in "ulk-2" and so on. A
// lock file inside says which program has a folder; the lock of a program
// that has ended is taken over.
Expected<QString> ListingFolder::PrepareBeside(const QString& dexPath)
{
    const QString beside = QDir(QFileInfo(dexPath).absolutePath()).filePath(QStringLiteral("ulk"));
    for (int n = 1; n <= kMostFoldersBeside; ++n) {
        const QString candidate = n == 1 ? beside : beside + QLatin1Char('-') + QString::number(n);
        if (!UseFolder(candidate))
            break;  // a folder that cannot be written: the others beside it cannot either
        auto claim = std::make_unique<QLockFile>(QDir(dir).filePath(QLatin1String(kLockName)));
        claim->setStaleLockTime(0);  // only the end of its program frees a folder
        if (claim->tryLock(0)) {
            lock = std::move(claim);
            return n == 1 ? QString() : dir;
        }
        RemoveWritten();
    }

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

// A name the file system takes for raw plus suffix, unique without case among
// used, so that two never share a file even where the file system ignores
// case. A name that cannot be one (too long, a path, a control character,
// not UTF-8, a dot or two) gets a substitute that keeps a readable start.
QString ListingFolder::UniqueName(const std::string& raw, const QString& suffix, uint32_t index,
                                  QSet<QString>& used)
{
    QString name;
    const bool controlCharacters =
        std::any_of(raw.begin(), raw.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
    const bool dots = raw == "." || raw == "..";  // the folder itself and its parent: no folder's name
    const bool usable = !raw.empty() && !(suffix.isEmpty() && dots)
        && raw.size() + size_t(suffix.toUtf8().size()) <= size_t(kMaxFileNameBytes) && raw.find('/') == std::string::npos
        && raw.find('\\') == std::string::npos && !controlCharacters && isValidUtf8(raw);
    if (usable)
        name = QString::fromUtf8(raw.data(), qsizetype(raw.size())) + suffix;
    if (name.isEmpty() || used.contains(name.toCaseFolded())) {
        QString start = QString::fromUtf8(raw.data(), qsizetype(std::min<size_t>(raw.size(), 120)));
        start.replace(QLatin1Char('/'), QLatin1Char('_'));
        start.replace(QLatin1Char('\\'), QLatin1Char('_'));
        start.remove(QChar(QChar::ReplacementCharacter));
        for (QChar& c : start) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QLatin1Char('_');
        }
        while (start.toUtf8().size() > 120)
            start.chop(1);
        name = QStringLiteral("%1~%2%3").arg(start).arg(index).arg(suffix);
        for (int extra = 2; used.contains(name.toCaseFolded()); ++extra)
            name = QStringLiteral("%1~%2~%3%4").arg(start).arg(index).arg(extra).arg(suffix);
    }
    used.insert(name.toCaseFolded());
    return name;
}

int ListingFolder::AddSubfolder(const std::string& name)
{
    if (dir.isEmpty() && !namesOnly)
        return kNoFolder;
    Folder folder;
    const QString folderName = UniqueName(name, QString(), uint32_t(subfolders.size()), rootNames);
    if (namesOnly) {
        folder.path = folderName;
        subfolders.push_back(std::move(folder));
        return int(subfolders.size()) - 1;
    }
    folder.path = dir + QLatin1Char('/') + folderName;
    folder.made = !QFileInfo::exists(folder.path);
    if (!QDir().mkdir(folder.path) && !QFileInfo(folder.path).isDir())
        return kNoFolder;
    subfolders.push_back(std::move(folder));
    return int(subfolders.size()) - 1;
}

QString ListingFolder::Reserve(int subfolder, uint32_t classIndex, const std::string& className)
{
    if ((dir.isEmpty() && !namesOnly) || subfolder < kRoot || subfolder >= int(subfolders.size()))
        return {};
    const bool inRoot = subfolder == kRoot;
    Folder* folder = inRoot ? nullptr : &subfolders[size_t(subfolder)];
    QSet<QString>& used = inRoot ? rootNames : folder->usedNames;
    const QString name = UniqueName(className, QStringLiteral(".ulk"), classIndex, used);
    const QString base = inRoot ? dir : folder->path;
    if (namesOnly)
        return base.isEmpty() ? name : base + QLatin1Char('/') + name;
    const QString path = base + QLatin1Char('/') + name;
    written << path;
    if (folder)
        folder->wroteIn = true;
    return path;
}

void ListingFolder::RemoveWritten()
{
    for (const QString& path : std::as_const(written))
        QFile::remove(path);
    lock.reset();  // unlocks, and removes the lock file
    // Folders go only when that leaves them empty: rmdir refuses, as it should, otherwise.
    for (const Folder& folder : subfolders) {
        if (folder.made || folder.wroteIn)
            QDir().rmdir(folder.path);
    }
    if ((madeDir || !written.isEmpty() || !subfolders.empty()) && !dir.isEmpty())
        QDir().rmdir(dir);
    written.clear();
    rootNames.clear();
    subfolders.clear();
    madeDir = false;
    namesOnly = false;
    dir.clear();
}

} // namespace corvane
