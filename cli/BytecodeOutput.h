// corvane-dump --bytecode: every class's methods as dexdump -d disassembles
// them, in the order of the class definitions.
#pragma once

#include <string>

namespace corvane {
class AppSession;

// To standard output, each DEX file of an archive after a line that names
// it; 0, or 1 when standard output would not take it all. Damage is shown
// in the lines and counted on the error output.
int PrintBytecode(const AppSession& app);

// One file per class in outDir, named as its listing file is with
// ".bytecode" for ".ulk", those of an archive's DEX files in a folder each;
// 0, or 1 when a file could not be written.
int WriteBytecodeFiles(const AppSession& app, const std::string& outDir);

} // namespace corvane
