/*
 * Writes the bytecode text of an opened app, either as one stream on standard output or as one
 * file per class in a folder. Both ways take the DEX files in order, give each its own work budget
 * and disassembler, and append class after class to a text buffer that is reused. Classes reported
 * as damaged are counted per DEX file and go to standard error without changing the result. The
 * result is 1 only when the folder can't be used or some text can't be written.
 */
#include "cli/BytecodeOutput.h"

#include "disasm/Disassembler.h"
#include "listing/ListingFolder.h"
#include "session/AppSession.h"

#include <cstdio>

namespace corvane {

namespace {

// Text goes out in pieces of about this size, so that memory stays small
// however large the app.
constexpr size_t kFlushBytes = size_t(1) << 20;

// Empties the text even when the write fails, so a broken output can't make the buffer grow. Empty
// text counts as written.
bool writeOut(std::FILE* to, std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), to) == text.size();
    text.clear();
    return written;
}

// "Opened 'app.apk!/classes2.dex', DEX version '038'": which DEX file of an
// archive the lines after it come from, since their offsets are its own.
void appendOpenedLine(const AppSession& app, const SessionDex& dex, std::string& out)
{
    const auto& magic = dex.model().header.magic;
    out += "Opened '" + app.path() + "!/" + dex.name() + "', DEX version '";
    // The magic is "dex", a newline, three version digits and a zero byte, so the digits start at
    // offset 4.
    out.append(reinterpret_cast<const char*>(magic.data()) + 4, 3);
    out += "'\n";
}

void reportDamage(const std::string& path, const SessionDex& dex, uint32_t damaged)
{
    if (damaged > 0)
        std::fprintf(stderr, "corvane-dump: %s%s%s: %u classes whose class data runs past the end of the file\n",
                     path.c_str(), dex.name().empty() ? "" : "!/", dex.name().c_str(), damaged);
}

bool writeFile(const std::string& path, const std::string& text)
{
    // An empty path is never opened and counts as a failed write.
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first so that the file is closed after a short write too; its result matters
    // because buffered bytes may only fail to reach the disk here.
    return std::fclose(file) == 0 && written;
}

} // namespace

int PrintBytecode(const AppSession& app)
{
    std::string text;
    text.reserve(2 * kFlushBytes);
    bool whole = true;  // everything reached standard output
    for (size_t k = 0; k < app.dexCount(); ++k) {
        const SessionDex& dex = app.dex(k);
        if (app.isArchive())
            appendOpenedLine(app, dex, text);
        WorkBudget budget(WorkBudget::ForFile(dex.bytes().size));
        const Disassembler disassembler(dex.bytes(), dex.model(), &budget);
        uint32_t damaged = 0;
        for (uint32_t c = 0; c < dex.model().classes.size(); ++c) {
            damaged += disassembler.AppendClassText(c, text) ? 0 : 1;
            // writeOut stands left of && so that it still runs, and clears the text, after an
            // earlier piece has failed.
            if (text.size() >= kFlushBytes)
                whole = writeOut(stdout, text) && whole;
        }
        reportDamage(app.path(), dex, damaged);
    }
    return writeOut(stdout, text) && whole ? 0 : 1;
}

int WriteBytecodeFiles(const AppSession& app, const std::string& outDir)
{
    ListingFolder folder(".bytecode");
    if (const Expected<void> used = folder.UseFolder(outDir); !used) {
        std::fprintf(stderr, "corvane-dump: %s\n", used.error().c_str());
        return 1;
    }
    std::string text;
    uint32_t unwritten = 0;
    for (size_t k = 0; k < app.dexCount(); ++k) {
        const SessionDex& dex = app.dex(k);
        const DexModel& model = dex.model();
        const int subfolder = app.isArchive() ? folder.AddSubfolder(dex.name()) : ListingFolder::kRoot;
        WorkBudget budget(WorkBudget::ForFile(dex.bytes().size));
        const Disassembler disassembler(dex.bytes(), model, &budget);
        uint32_t damaged = 0;
        for (uint32_t c = 0; c < model.classes.size(); ++c) {
            const uint32_t type = model.classes[c].class_idx;
            // class_idx comes from the file and may lie outside the type table; such a class is
            // reserved under an empty name.
            const std::string path =
                folder.Reserve(subfolder, c, type < model.types.size() ? dex.names.FileTypeName(type) : std::string());
            text.clear();
            damaged += disassembler.AppendClassText(c, text) ? 0 : 1;
            // A failed file is only counted, and the remaining classes are still written.
            unwritten += writeFile(path, text) ? 0 : 1;
        }
        reportDamage(app.path(), dex, damaged);
        std::printf("%s%s%s: %zu %s\n", app.path().c_str(), dex.name().empty() ? "" : "!/", dex.name().c_str(),
                    model.classes.size(), model.classes.size() == 1 ? "class" : "classes");
    }
    if (unwritten > 0)
        std::fprintf(stderr, "corvane-dump: %u bytecode files could not be written to %s\n", unwritten,
                     folder.path().c_str());
    return unwritten > 0 ? 1 : 0;
}

} // namespace corvane
