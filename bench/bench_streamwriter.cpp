// links: core_zip
// The streaming zip writer on its own, fed as the archive writer will feed it: every file below
// a folder deflated at level 9 by the precompressor (whole or in blocks) and written in walk
// order through the atomic archive file. The walk keeps paths in an arena, as the writer keeps
// names, so the peak memory shows what a million files cost the two of them.
// Usage: bench_streamwriter FOLDER ZIP   (run it under /usr/bin/time -v for the peak memory)
#include "core/zip/AtomicArchiveFile.h"
#include "core/zip/ZipBlockStream.h"
#include "core/zip/ZipByteArena.h"
#include "core/zip/ZipPrecompressor.h"
#include "core/zip/ZipStreamWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <fts.h>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace {

struct File
{
    quint64 path = 0; // in the arena, the stored name begins at nameOffset
    qint64 size = 0;
    qint64 mtime = 0;
    quint32 mode = 0;
    quint16 pathLength = 0;
    quint16 nameOffset = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_streamwriter FOLDER ZIP\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    ZipByteArena paths;
    std::vector<File> files;
    const QByteArray root = QByteArray(argv[1]);
    char *const roots[] = {const_cast<char *>(root.constData()), nullptr};
    FTS *walk = fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    while (FTSENT *node = walk ? fts_read(walk) : nullptr) {
        if (node->fts_info != FTS_F)
            continue;
        const QByteArrayView path(node->fts_path, qsizetype(node->fts_pathlen));
        files.push_back({paths.append(path), qint64(node->fts_statp->st_size),
                         qint64(node->fts_statp->st_mtime),
                         quint32(node->fts_statp->st_mode & 07777), quint16(path.size()),
                         quint16(qMin<qsizetype>(root.size() + 1, path.size()))});
    }
    if (walk)
        fts_close(walk);
    const double walked = timer.elapsed() / 1000.0;

    ZipPrecompressor precompressor(9);
    std::vector<int> tickets;
    tickets.reserve(files.size());
    const auto pathOf = [&](const File &file) {
        return QByteArray(paths.at(file.path), file.pathLength);
    };
    for (const File &file : files)
        tickets.push_back(file.size > ZipPrecompressor::MaxFileSize
                              ? precompressor.planBlocks(pathOf(file), file.size)
                              : precompressor.plan(pathOf(file), file.size));
    precompressor.start();

    AtomicArchiveFile archive(QFile::decodeName(argv[2]));
    const int fd = archive.createTemporary();
    if (fd < 0)
        return 1;
    ZipStreamWriter writer(fd);
    const auto never = [] { return false; };
    qint64 failed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const File &file = files[i];
        const ZipStreamWriter::Entry entry{QByteArrayView(paths.at(file.path) + file.nameOffset,
                                                          file.pathLength - file.nameOffset),
                                           file.mtime, file.mode, false};
        if (file.size > ZipPrecompressor::MaxFileSize) {
            ZipBlockStream stream(precompressor, tickets[i],
                                  ZipPrecompressor::blockCount(file.size),
                                  std::numeric_limits<qint64>::max());
            const auto outcome = writer.addBlockStream(entry, stream, file.size, never);
            if (outcome == ZipStreamWriter::Outcome::WriteFailed)
                return 1;
            failed += outcome == ZipStreamWriter::Outcome::SourceFailed ? 1 : 0;
            continue;
        }
        ZipPrecompressor::Result result;
        if (!precompressor.take(tickets[i], never, &result))
            return 1;
        if (result.state != ZipPrecompressor::Result::State::Ready) {
            ++failed;
            continue;
        }
        const bool stored = result.size == 0;
        if (!writer.addEntry(
                entry, stored ? ZipStreamWriter::Method::Stored : ZipStreamWriter::Method::Deflated,
                stored ? QByteArrayView() : QByteArrayView(result.deflated), result.crc,
                result.size))
            return 1;
    }
    if (!writer.finish() || !archive.commitTemporary())
        return 1;
    std::printf("%zu files (%lld not read), walk %.2f s, total %.2f s, archive %llu bytes\n",
                files.size(), qint64(failed), walked, timer.elapsed() / 1000.0,
                qulonglong(writer.position()));
    return 0;
}
