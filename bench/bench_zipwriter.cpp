// links: core_zip
// Writes a folder tree at level 9 with the zip writer and with "zip -r -9", and prints the time
// and archive size of both. Usage: bench_zipwriter [folder] (default: the Qt headers).
#include "core/zip/ZipWriter.h"
#include "core/zip/ZipWriterObserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Lets the writer run through without cancelling and counts its notifications; the stored count
// becomes the entry figure in the report.
class CountingObserver : public ZipWriterObserver
{
public:
    void storeNotification(const QString &, const QString &) override { ++stored; }
    void sourceFailed(const QString &, const QString &, const QString &) override { ++failed; }
    void sourceChanged(const QString &, const QString &) override {}
    void progress(qint64, qint64) override {}
    bool isCancelRequested() override { return false; }

    int stored = 0;
    int failed = 0;
};

struct Figures
{
    double seconds = 0;
    qint64 bytes = 0;
};

// The clock covers opening, collecting and commit, and is read before the file size is queried,
// since braced initialisers are evaluated left to right. A failed open or commit ends the program,
// so no figures come from a broken run.
Figures writeWithZipWriter(const QString &tree, const QString &zipPath, int *entries)
{
    CountingObserver observer;
    ZipWriter writer(observer);
    QElapsedTimer timer;
    timer.start();
    ZipOptions options;
    options.recurse = true;
    options.systemAndHidden = true;
    if (!writer.open(zipPath, options).ok())
        qFatal("cannot open %s", qPrintable(zipPath));
    writer.setOptions(options);
    writer.archive({QStringLiteral("*.*")}, tree);
    const ZipResult result = writer.commit();
    if (!result.ok())
        qFatal("%s", qPrintable(result.message));
    *entries = observer.stored;
    return {double(timer.nsecsElapsed()) / 1e9, QFileInfo(zipPath).size()};
}

// Counts the start of the process as part of the time. zip runs inside the tree and packs ".", so
// names are stored relative to it; zipPath must therefore be absolute, or it would be resolved
// against the tree.
Figures writeWithZipTool(const QString &tree, const QString &zipPath)
{
    QElapsedTimer timer;
    timer.start();
    QProcess zip;
    zip.setWorkingDirectory(tree);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-9"),
                                      QStringLiteral("-q"), zipPath, QStringLiteral(".")});
    // A tool that cannot be started fails the wait; any nonzero exit code, even for a partial
    // success, also ends the benchmark.
    if (!zip.waitForFinished(-1) || zip.exitCode() != 0)
        qFatal("zip failed");
    return {double(timer.nsecsElapsed()) / 1e9, QFileInfo(zipPath).size()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString tree = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral("/usr/include/x86_64-linux-gnu/qt6");
    QTemporaryDir temp;
    constexpr int Rounds = 3;
    // The huge starting time makes the first round win in both comparisons below.
    Figures ours{1e9, 0};
    Figures theirs{1e9, 0};
    int entries = 0;
    // Best of three rounds each, alternating, so that a busy moment of the machine hurts neither.
    for (int round = 0; round < Rounds; ++round) {
        // Every round writes to a new name, because zip -r updates an archive that already exists,
        // and that would time different work from a fresh one.
        const Figures a = writeWithZipWriter(
            tree, temp.filePath(QStringLiteral("ours%1.zip").arg(round)), &entries);
        const Figures b =
            writeWithZipTool(tree, temp.filePath(QStringLiteral("zip%1.zip").arg(round)));
        // Time and size are replaced together, so the bytes reported belong to the fastest round.
        ours = a.seconds < ours.seconds ? a : ours;
        theirs = b.seconds < theirs.seconds ? b : theirs;
    }
    std::printf("tree: %s (%d entries)\n", qPrintable(tree), entries);
    std::printf("zip writer : %7.2f s  %12lld bytes\n", ours.seconds,
                static_cast<long long>(ours.bytes));
    std::printf("zip -r -9  : %7.2f s  %12lld bytes\n", theirs.seconds,
                static_cast<long long>(theirs.bytes));
    // Both ratios divide the writer's figure by the tool's: 2 s against 4 s prints 0.50.
    std::printf("time ratio : %.2f (below 1: faster), size ratio: %.4f (below 1: smaller)\n",
                ours.seconds / theirs.seconds, double(ours.bytes) / double(theirs.bytes));
    return 0;
}
