// The folder that holds the class listings of the opened file, and the files
// this run wrote there. Cleanup removes only those files, and the folder only
// when that leaves it empty: a user's own files are never touched.
#pragma once

#include "base/Expected.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <string>

namespace corvane {

class ListingFolder {
public:
    ListingFolder() = default;
    ListingFolder(const ListingFolder&) = delete;
    ListingFolder& operator=(const ListingFolder&) = delete;

    // Listings of dexPath go to "ulk" beside it, or, when that folder cannot be
    // made or written, to a private folder under the system's temporary
    // location, which the value then names (it is empty beside the file).
    // An error when no folder could be had.
    Expected<QString> PrepareBeside(const QString& dexPath);
    // Listings go to folder, made when missing (the headless tool's OUTDIR).
    Expected<void> UseFolder(const QString& folder);

    // The path of a class's listing file in the folder, counted among the
    // files this run writes. A class name that cannot be a file name, or that
    // an earlier class of the same file already took, gets a substitute name.
    // Empty when there is no folder.
    QString Reserve(uint32_t classIndex, const std::string& className);

    // Deletes the files this run wrote and the folder when it is then empty.
    void RemoveWritten();

    const QString& path() const { return dir; }
    const QStringList& writtenFiles() const { return written; }

private:
    QString FileNameFor(uint32_t classIndex, const std::string& className);

    QString dir;
    bool madeDir = false;  // this run created the folder
    QStringList written;
    QSet<QString> usedNames;
};

} // namespace corvane
