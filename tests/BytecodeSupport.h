// What the bytecode pane's lines and its hex view's code items hold for any
// file, however damaged: for the tests and the fuzzer. Each line stands
// inside its method's code and is found again by its address; each code
// item's parts follow one another inside the file, its instructions those
// the lines show.
#pragma once

#include "CheckSupport.h"
#include "base/TextFormat.h"
#include "base/WorkBudget.h"
#include "dex/CodeItem.h"
#include "disasm/Disassembler.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace testsupport {

// How the lines of the given classes or their code items disagree with
// that; empty when they agree. The lines' text takes at most work bytes; a
// code item that many methods share is placed once.
CORVANE_CHECK_UNGUIDED inline std::string BytecodeDisagreement(corvane::ByteView file, const corvane::DexModel& model,
                                                               int64_t work, const std::vector<uint32_t>& classes)
{
    corvane::WorkBudget budget(work);
    const corvane::Disassembler disassembler(file, model, &budget);
    std::unordered_set<uint32_t> placed;
    for (const uint32_t k : classes) {
        for (const corvane::MethodBytecode& method : disassembler.Class(k).methods) {
            const auto where = [&method] {
                std::string where = "the code item at 0x";
                corvane::AppendHexDigits(where, method.codeOffset, corvane::HexCase::Lower);
                return where;
            };
            for (size_t line = 1; line < method.lines.size(); ++line) {
                const corvane::BytecodeLine& shown = method.lines[line];
                if (uint64_t(shown.address) + shown.units > method.codeUnits)
                    return where() + ": a line past its code";
                if (shown.units > 0 && method.LineAt(shown.address) != line)
                    return where() + ": a line not found by its address";
            }
            if (!placed.insert(method.codeOffset).second)
                continue;
            const corvane::CodeItemExtent extent = corvane::ReadCodeItemExtent(file, method.codeOffset);
            uint64_t at = extent.header.offset;
            for (const corvane::FileRange& part :
                 {extent.header, extent.instructions, extent.padding, extent.tries, extent.handlers}) {
                if (part.offset != at || part.end() > file.size)
                    return where() + ": parts apart or past the file";
                at = part.end();
            }
            if (!extent.cut && extent.instructions.size != method.CodeBytes().size)
                return where() + ": instructions other than the lines'";
        }
    }
    return {};
}

// The same for every class of the file.
inline std::string BytecodeDisagreement(corvane::ByteView file, const corvane::DexModel& model, int64_t work)
{
    std::vector<uint32_t> every(model.classes.size());
    for (uint32_t k = 0; k < every.size(); ++k)
        every[k] = k;
    return BytecodeDisagreement(file, model, work, every);
}

} // namespace testsupport
