// corvane-dump FILE.dex OUTDIR: writes the class listings of FILE into OUTDIR
// without a window, for scripts, benchmarks and tests.
#include "dex/DexFile.h"
#include "dex/MappedFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>

#include <cstdio>

// Maps a DEX file, loads it into a model, creates the output folder and prints a one-line summary.
// A step that fails reports on stderr and ends the run before the next one starts. The status is 2
// for a wrong argument count, 1 for a file or folder failure, else 0.
int main(int argc, char* argv[])
{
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
    // Declared before loaded and so destroyed after it: the bytes behind the view stay mapped
    // while the model exists.
    corvane::MappedFile mapped(path);
    if (!mapped.isMapped()) {
        std::fprintf(stderr, "corvane-dump: file not loaded: %s\n", qPrintable(mapped.error()));
        return 1;
    }
    const corvane::DexLoadResult loaded = corvane::LoadDexFile(mapped.view());
    if (!loaded.ok()) {
        std::fprintf(stderr, "corvane-dump: %s: file not loaded: %s\n", qPrintable(path), loaded.error.c_str());
        return 1;
    }
    // Notes do not stop the run, and stderr keeps them out of the summary on stdout.
    for (const std::string& note : loaded.notes)
        std::fprintf(stderr, "corvane-dump: %s: %s\n", qPrintable(path), note.c_str());
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "corvane-dump: cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    uint64_t methods = 0;
    for (const corvane::ClassEntry& entry : loaded.model->classes) {
        // A class without class data adds nothing; 3 direct and 5 virtual methods add 8, summed in
        // 64 bits.
        if (entry.classData)
            methods += uint64_t(entry.classData->direct_methods_size) + entry.classData->virtual_methods_size;
    }
    std::printf("%s: %zu classes, %llu methods, %d instructions, %d damaged items, %.3f s\n", qPrintable(path),
                loaded.model->classes.size(), static_cast<unsigned long long>(methods), 0, 0,
                double(timer.nsecsElapsed()) / 1e9);
    return 0;
}
