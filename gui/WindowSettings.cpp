/*
 * Reads and writes each remembered value straight through QSettings under the keys below, keeping
 * no copy of its own. A getter supplies the fallback when its key is missing, so a first run needs
 * no setup. The cache's folder and bound have getters only: they are changed in the settings file
 * itself.
 */
#include "gui/WindowSettings.h"

#include "session/ListingCache.h"

namespace corvane {

namespace {

// These strings are the stored format: after changing one, values saved under the old key are no
// longer found. A slash puts a key in a group of the ini file.
const QString kRecentFiles = QStringLiteral("recentFiles");
const QString kLastFolder = QStringLiteral("lastFolder");
const QString kZoom = QStringLiteral("zoom");
const QString kPackageTree = QStringLiteral("packageTree");
const QString kBytecodePane = QStringLiteral("bytecodePane");
const QString kStructuredCode = QStringLiteral("structuredCode");
const QString kCacheFolder = QStringLiteral("cache/folder");
const QString kCacheBound = QStringLiteral("cache/boundMiB");
const QString kGeometry = QStringLiteral("window/geometry");
// A prefix, not a whole key: the splitter's name is appended, so "main" is kept under
// "window/splitters/main".
const QString kSplitters = QStringLiteral("window/splitters/");

} // namespace

WindowSettings::WindowSettings()
    : settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"),
                                           QStringLiteral("Corvane")))
{
}

WindowSettings::WindowSettings(const QString& path)
    : settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
}

QStringList WindowSettings::recentFiles() const
{
    return settings->value(kRecentFiles).toStringList();
}

void WindowSettings::AddRecentFile(const QString& path)
{
    // Removing the path before prepending it moves a reopened file to the front instead of listing
    // it twice. Paths are compared as exact strings, so two spellings of one path are two entries.
    QStringList files = recentFiles();
    files.removeAll(path);
    files.prepend(path);
    // A loop rather than a single removal, so that a longer list already in the file is cut to the
    // limit as well.
    while (files.size() > kMostRecentFiles)
        files.removeLast();
    settings->setValue(kRecentFiles, files);
}

void WindowSettings::RemoveRecentFile(const QString& path)
{
    QStringList files = recentFiles();
    files.removeAll(path);
    settings->setValue(kRecentFiles, files);
}

QString WindowSettings::lastFolder() const
{
    return settings->value(kLastFolder).toString();
}

void WindowSettings::setLastFolder(const QString& folder)
{
    settings->setValue(kLastFolder, folder);
}

int WindowSettings::zoom() const
{
    return settings->value(kZoom, 0).toInt();
}

void WindowSettings::setZoom(int steps)
{
    settings->setValue(kZoom, steps);
}

QString WindowSettings::cacheFolder() const
{
    // The default stands in only for a missing key; a folder stored as empty comes back empty,
    // which turns the cache off.
    return settings->value(kCacheFolder, QString::fromStdString(DefaultCacheFolder())).toString();
}

uint64_t WindowSettings::cacheBound() const
{
    bool number = false;
    // A missing key and text that is no number both leave number false and give the default bound.
    // A stored 512 becomes 512 << 20 = 536870912 bytes, and a stored 0 stays 0.
    const qulonglong mebibytes = settings->value(kCacheBound).toULongLong(&number);
    return number ? uint64_t(mebibytes) << 20 : kDefaultCacheBound;
}

bool WindowSettings::bytecodePane() const
{
    return settings->value(kBytecodePane, false).toBool();
}

void WindowSettings::setBytecodePane(bool shown)
{
    settings->setValue(kBytecodePane, shown);
}

bool WindowSettings::structuredCode() const
{
    return settings->value(kStructuredCode, false).toBool();
}

void WindowSettings::setStructuredCode(bool structured)
{
    settings->setValue(kStructuredCode, structured);
}

bool WindowSettings::packageTree() const
{
    return settings->value(kPackageTree, false).toBool();
}

void WindowSettings::setPackageTree(bool packages)
{
    settings->setValue(kPackageTree, packages);
}

QByteArray WindowSettings::windowGeometry() const
{
    return settings->value(kGeometry).toByteArray();
}

void WindowSettings::setWindowGeometry(const QByteArray& geometry)
{
    settings->setValue(kGeometry, geometry);
}

QByteArray WindowSettings::splitterState(const QString& splitter) const
{
    return settings->value(kSplitters + splitter).toByteArray();
}

void WindowSettings::setSplitterState(const QString& splitter, const QByteArray& state)
{
    settings->setValue(kSplitters + splitter, state);
}

} // namespace corvane
