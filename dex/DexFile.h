// Reading a whole DEX file into a fresh model: the loaders in order, with the
// integrity values. The window and the headless tool both open files here.
#pragma once

#include "dex/DexModel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

struct DexLoadResult {
    std::unique_ptr<DexModel> model;  // null when the file was refused
    std::string error;                // why it was refused
    std::vector<std::string> notes;   // things the user should know about a loaded file
    uint32_t computedAdler32 = 0;
    std::array<uint8_t, 20> computedSha1{};

    bool ok() const { return model != nullptr; }
};

DexLoadResult LoadDexFile(const DexBytes& file);

} // namespace corvane
