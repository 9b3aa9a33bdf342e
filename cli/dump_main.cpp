// cli/: the headless tool.
//
// corvane-dump FILE.dex OUTDIR: writes the class listings of FILE into OUTDIR
// without a window, for scripts, benchmarks and tests.
#include "dex/DexFile.h"
#include "listing/ClassListings.h"
#include "listing/ListingFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Values a listing cannot show are reported on the debug output; a script
    // wants the summary, not one such line per value, unless it asks for them.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "default.debug=false");
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: corvane-dump FILE.dex OUTDIR\n");
        return 2;
    }
    const QString path = args.at(1);
    const QString outDir = args.at(2);

    QElapsedTimer timer;
    timer.start();
    corvane::Expected<corvane::MappedFile> mapping = corvane::MappedFile::Open(path);
    if (!mapping) {
        std::fprintf(stderr, "corvane-dump: file not loaded: %s\n", mapping.error().c_str());
        return 1;
    }
    corvane::Expected<corvane::LoadedDex> loaded = corvane::LoadDexFile(mapping->bytes());
    if (!loaded) {
        std::fprintf(stderr, "corvane-dump: %s: file not loaded: %s\n", qPrintable(path), loaded.error().c_str());
        return 1;
    }
    for (const std::string& note : loaded->notes)
        std::fprintf(stderr, "corvane-dump: %s: %s\n", qPrintable(path), note.c_str());

    corvane::ListingFolder folder;
    if (corvane::Expected<void> used = folder.UseFolder(outDir); !used) {
        std::fprintf(stderr, "corvane-dump: %s\n", used.error().c_str());
        return 1;
    }
    const corvane::ClassListingsResult written =
        corvane::WriteClassListings(mapping->bytes(), *loaded->model, folder);
    if (written.unwritten > 0)
        std::fprintf(stderr, "corvane-dump: %u listing files could not be written to %s\n", written.unwritten,
                     qPrintable(folder.path()));

    const corvane::ListingStats& stats = written.stats;
    std::printf("%s: %llu classes, %llu methods, %llu instructions, %llu damaged items, %.3f s\n", qPrintable(path),
                static_cast<unsigned long long>(stats.classes), static_cast<unsigned long long>(stats.methods),
                static_cast<unsigned long long>(stats.instructions), static_cast<unsigned long long>(stats.damaged),
                double(timer.nsecsElapsed()) / 1e9);
    return written.unwritten > 0 ? 1 : 0;
}
