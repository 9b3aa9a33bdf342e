// What a successful open leaves for the views, per DEX file: its name in the
// app, its model and integrity values, where each class's listing is, which
// members its classes define, and what each listing row refers to.
#pragma once

#include "dex/DexModel.h"
#include "listing/ListingWriter.h"
#include "translator/ReferenceRecorder.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane {

struct OpenedDex {
    QString name;                // its entry in the archive; empty for a DEX file opened on its own
    bool loadedAtInstall = true;  // one of the app's own classes*.dex
    std::shared_ptr<const DexModel> model = std::make_shared<DexModel>();
    uint32_t computedAdler32 = 0;
    QByteArray computedSha1;
    QString listingFolder;
    std::vector<QString> listingPaths;  // per class; empty when its listing could not be written
    MemberDefinitions defined;
    ListingReferences references;
};

// The file that is open: one DEX file, or the DEX files of an archive.
struct OpenedApp {
    QString path;
    bool isArchive = false;
    std::vector<OpenedDex> dexFiles = std::vector<OpenedDex>(1);  // never empty: a fresh one before any open
};

} // namespace corvane
