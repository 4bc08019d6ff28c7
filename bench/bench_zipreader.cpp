// links: core_zip
// Listing and directory building against "unzip -Z1" on the same archive, and FindEntry over
// every entry at two archive sizes. Usage: bench_zipreader [archive.zip]; without an argument
// it makes archives of 10,000 and 100,000 entries with Python's zipfile.
#include "core/contents/TZipArchiv.h"
#include "core/zip/ZipReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int Rounds = 3;

// Best of a few rounds, in milliseconds: the least disturbed by the other work on the machine.
double BestMs(const std::function<void()> &work)
{
    // Starts above any real timing, so the first round replaces it: rounds of 12, 9 and 10 ms
    // return 9.
    double best = 1e18;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// True only when python3 ran and exited with 0; a failed start or a crash gives a negative code
// and so false.
bool MakeArchive(const QString &path, int entries)
{
    // Entry 12345 becomes data/folder0123/file012345.h: a hundred files per folder, extensions in
    // turn. With one stored byte each, the archive is mostly names and headers, which is what
    // listing has to read.
    const QString code = QStringLiteral(
        "import sys, zipfile\n"
        "exts = ['.txt', '.doc', '.pdf', '.jpg', '.c', '.h', '.html', '.xml', '', '.TXT']\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
        "    for i in range(int(sys.argv[2])):\n"
        "        z.writestr(f'data/folder{i // 100:04d}/file{i:06d}{exts[i % 10]}', b'x')\n");
    return QProcess::execute(QStringLiteral("python3"),
                             {QStringLiteral("-c"), code, path, QString::number(entries)}) == 0;
}

// Runs the steps in dependent order: the lookups at the end use the listing left by the last timed
// Open, and their paths are built from its entries.
void Measure(const QString &archivePath)
{
    const double unzipMs = BestMs([&] {
        QProcess unzip;
        unzip.setStandardOutputFile(QProcess::nullDevice());
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archivePath});
        // Without -1 the wait would give up after 30 seconds and report a listing that had not
        // finished.
        unzip.waitForFinished(-1);
    });
    qsizetype listed = 0;
    const double readerMs = BestMs([&] {
        ZipReader reader;
        if (reader.open(archivePath))
            listed = qsizetype(reader.entries().size());
    });
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    const double directoryMs = BestMs([&] { (void)archive.Open(archivePath); });

    QStringList files;
    // Each stored name gets a leading folder, so the lookup receives an absolute path, not the
    // name as listed.
    for (qsizetype i = 0; i < archive.EntryCount(); ++i)
        files.append(QStringLiteral("/home/anna/") + archive.GetEntry(i)->storedName());
    // The first lookup builds the index of the listing.
    QElapsedTimer first;
    // Timed once and ahead of the rounds below, so that their best value holds lookups alone. For
    // an empty listing, value(0) yields an empty string instead of an out-of-range access.
    first.start();
    (void)archive.FindEntry(files.value(0));
    const double firstFindMs = double(first.nsecsElapsed()) / 1e6;
    qsizetype found = 0;
    const double findMs = BestMs([&] {
        // Reset per round, or three rounds would count every hit three times.
        found = 0;
        for (const QString &file : std::as_const(files))
            found += archive.FindEntry(file) ? 1 : 0;
    });
    std::printf("%s: %lld entries, %lld groups\n", qPrintable(archivePath), (long long)listed,
                (long long)groups.count());
    std::printf("  unzip -Z1 (process incl. start)       %8.1f ms\n", unzipMs);
    std::printf("  ZipReader::open (listing)             %8.1f ms\n", readerMs);
    std::printf("  TZipArchiv::Open (directory, groups)  %8.1f ms\n", directoryMs);
    std::printf("  first FindEntry (builds the index)    %8.1f ms\n", firstFindMs);
    // The mean is per hit: 50 ms for 100,000 hits prints 0.50 us. The lower bound of 1 avoids
    // dividing by zero.
    std::printf("  FindEntry over all entries            %8.1f ms (%lld found, %.2f us each)\n",
                findMs, (long long)found, findMs * 1000.0 / double(std::max<qsizetype>(1, found)));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        Measure(QString::fromLocal8Bit(argv[1]));
        return 0;
    }
    QTemporaryDir dir;
    for (const int entries : {10000, 100000}) {
        const QString path = dir.filePath(QStringLiteral("bench-%1.zip").arg(entries));
        if (!MakeArchive(path, entries)) {
            std::fprintf(stderr, "python3 could not make %s\n", qPrintable(path));
            return 1;
        }
        Measure(path);
    }
    return 0;
}
