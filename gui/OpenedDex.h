// What a successful open leaves for the views: the model of the file, its
// integrity values, where each class's listing is, and which members its
// classes define.
#pragma once

#include "dex/DexModel.h"
#include "listing/ListingWriter.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane {

struct OpenedDex {
    QString path;
    std::shared_ptr<const DexModel> model = std::make_shared<DexModel>();
    uint32_t computedAdler32 = 0;
    QByteArray computedSha1;
    QString listingFolder;
    std::vector<QString> listingPaths;  // per class; empty when its listing could not be written
    MemberDefinitions defined;
};

} // namespace corvane
