// links: core_settings
// The file-type survey of a large tree with its subfolders, as a whole process, so that it can be
// timed against "find TREE -type f | wc -l" from outside. Usage: bench_survey TREE. Prints the
// files seen and the number of extensions found.
#include "core/settings/FileTypeSurvey.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_survey TREE\n");
        return 2;
    }
    const std::atomic<bool> stop{false};
    const FileTypeScanResult result =
        scanFileTypes(QString::fromLocal8Bit(argv[1]), true, stop, [](int, int, qint64) {});
    std::printf("%lld files, %lld extensions, %lld unreadable folders\n",
                static_cast<long long>(result.files), static_cast<long long>(result.counts.size()),
                static_cast<long long>(result.unreadableFolders));
    return result.complete ? 0 : 1;
}
