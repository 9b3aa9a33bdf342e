// Translation of one method's bytecode into pseudo-statements.
#pragma once

#include "dex/DexModel.h"
#include "listing/RegisterTable.h"

#include <cstdint>
#include <string>

namespace corvane {

struct CodeItemHead {
    uint32_t offset = 0;  // file offset of the code_item
    uint16_t registers_size = 0;
    uint16_t ins_size = 0;
    uint16_t outs_size = 0;
    uint16_t tries_size = 0;
    uint32_t debug_info_off = 0;
    uint32_t insns_size = 0;
};

struct TranslationResult {
    uint64_t instructions = 0;
    uint64_t damaged = 0;
};

// Appends the body lines of the method whose code_item head is given; the
// instructions were checked to lie inside the file.
TranslationResult TranslateMethodBody(const DexBytes& file, const DexModel& model, RegisterTable& registers,
                                      const CodeItemHead& code, uint32_t classIndex, std::string& out);

} // namespace corvane
