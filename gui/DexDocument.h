// The open file: opening one (a DEX file or an app; only when it opens are the
// previous file's listings replaced with its own), what the views show of it,
// and the listing folder that holds its listings until the next open or the end.
#pragma once

#include "apk/AppOverview.h"
#include "base/Expected.h"
#include "gui/OpenedDex.h"
#include "listing/ListingFolder.h"
#include "refs/AppReferences.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace corvane {

struct AppDex;
struct ClassListingsResult;

// What an open is busy with, for its progress dialog.
enum class OpenStep { ReadingDexFiles, WritingListings };
using OpenStepProgress = std::function<void(OpenStep step, uint32_t done, uint32_t total)>;

// What the log tells about a successful open, besides that it loaded.
struct OpenReport {
    QString listingsElsewhere;      // the folder the listings went to when not beside the file
    QString listingsNowhere;        // why no listing could be written at all
    std::vector<std::string> notes;  // about the archive and its DEX files
    std::vector<std::string> refusedDex;  // DEX files of the archive that did not open, with why
    uint32_t unwritten = 0;         // listing files that could not be written
    uint64_t damaged = 0;           // "bad data" marks in the listings
    size_t classes = 0;
};

class DexDocument {
public:
    DexDocument() = default;
    ~DexDocument() { listings.RemoveWritten(); }
    DexDocument(const DexDocument&) = delete;
    DexDocument& operator=(const DexDocument&) = delete;

    // Opens the file at path. A file that cannot be read or is refused changes
    // nothing; the error says why. progress follows the reading of the DEX
    // files, then the writing of their listings.
    Expected<OpenReport> Open(const QString& path, const OpenStepProgress& progress);

    bool isLoaded() const { return loaded; }
    const OpenedApp& app() const { return opened; }
    // The first DEX file: a bare DEX file's one.
    const OpenedDex& current() const { return opened.dexFiles.front(); }
    const ListingFolder& listingFolder() const { return listings; }
    // What the listings of the open file refer to, across its DEX files.
    const AppReferences& references() const { return appReferences; }
    // What the open app is: manifest, signers, contents, code weight. Made
    // on another thread while the window shows the tree; waits for it.
    const AppOverview& overview() const;

private:
    OpenedDex Shown(const AppDex& dex, int subfolder, ClassListingsResult& written) const;

    OpenedApp opened;
    AppReferences appReferences;
    mutable std::future<AppOverview> pendingOverview;
    mutable AppOverview appOverview;
    ListingFolder listings;
    bool loaded = false;
};

} // namespace corvane
