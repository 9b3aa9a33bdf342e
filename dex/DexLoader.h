// Reading a whole DEX file into a fresh model: the header and the layout of
// every table are checked before anything is allocated, then the tables are
// loaded in file order, and the integrity values are computed over the file.
#pragma once

#include "base/ByteReader.h"
#include "base/Expected.h"
#include "dex/DexModel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

struct LoadedDex {
    std::shared_ptr<const DexModel> model;
    std::vector<std::string> notes;  // things the user should know about the file
    uint32_t computedAdler32 = 0;
    std::array<uint8_t, 20> computedSha1{};
};

// The loaded file, or why it is refused: the message names the structure, its
// index and the values that are wrong.
Expected<LoadedDex> LoadDexFile(ByteView file);

} // namespace corvane
