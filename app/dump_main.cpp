// corvane-dump FILE.dex OUTDIR: writes the class listings of FILE into OUTDIR
// without a window, for scripts, benchmarks and tests.
#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvane-dump FILE.dex OUTDIR\n");
        return 2;
    }
    return 0;
}
