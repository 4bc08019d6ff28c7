#pragma once

#include "core/util/FileDescriptor.h"
#include "core/zip/ZipPrecompressor.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The deflate stream of a large file, joined in order from the blocks that the precompressor
// deflated apart, with the file's CRC and size. It ends where the file ended when it was read:
// a file that shrank ends early, and what a file has grown by beyond its planned blocks follows
// in stored blocks read here, up to a limit. Every stream it gives is complete and valid, with
// the CRC and size of exactly the data in it, even after a read error (then failed() says so).
class ZipBlockStream
{
public:
    // The tickets firstTicket .. firstTicket + blockCount - 1 of precompressor; sizeLimit: the
    // most bytes of the file the stream may hold.
    ZipBlockStream(ZipPrecompressor &precompressor, int firstTicket, int blockCount,
                   qint64 sizeLimit);

    // Waits for the first block, which tells whether the file could be opened at all (see
    // failed()). False when a cancel was requested while it waited.
    [[nodiscard]] bool start(const std::function<bool()> &cancelRequested);
    // The next piece of the stream and how many bytes of the file it holds; an empty piece when
    // the stream is complete. False when a cancel was requested while it waited.
    [[nodiscard]] bool next(const std::function<bool()> &cancelRequested, QByteArray *piece,
                            qint64 *fileBytes);
    // Takes the blocks that are left unread, so that the workers' window moves on past them.
    [[nodiscard]] bool discardRest(const std::function<bool()> &cancelRequested);

    bool isComplete() const { return m_complete; }
    bool failed() const { return !m_failure.isEmpty(); }
    const QString &failure() const { return m_failure; }
    quint32 crc() const { return m_crc; }
    qint64 size() const { return m_size; }

private:
    bool takeBlock(const std::function<bool()> &cancelRequested, ZipPrecompressor::Result *block);
    QByteArray readGrownPart(qint64 *fileBytes);

    ZipPrecompressor &m_precompressor;
    int m_nextTicket;
    const int m_endTicket;
    const qint64 m_sizeLimit;
    ZipPrecompressor::Result m_first; // taken by start(), handed out by next()
    bool m_hasFirst = false;
    bool m_ended = false; // no block of the file is part of the stream any more
    bool m_complete = false;
    FileDescriptor m_grownFile;
    QString m_failure;
    quint32 m_crc = 0;
    qint64 m_size = 0;
};
