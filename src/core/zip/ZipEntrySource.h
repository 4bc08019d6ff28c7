#pragma once

#include "core/zip/ZipStreamWriter.h"

class ZipPrecompressor;
class ZipWriteMonitor;
struct ZipSourceItem;

// Writes one matched file or folder as an entry of the streaming writer, at the moment its turn
// comes. The store notification fires then, once the data is at hand; the data is what is there
// at that moment, so the stored size and CRC always match the stored data. It comes deflated
// from the precompressor (whole or in blocks) or straight from the file, opened only then. A file
// that cannot be opened or read is reported and leaves nothing in the archive: SourceFailed.
class ZipEntrySource
{
public:
    using Outcome = ZipStreamWriter::Outcome;

    // precompressor: null when the files are read here (zip level 0, or nothing was planned).
    ZipEntrySource(ZipStreamWriter &writer, ZipWriteMonitor &monitor,
                   ZipPrecompressor *precompressor, int level);

    // ticket: the item's first ticket at the precompressor, or -1 when it was not planned.
    Outcome store(const ZipSourceItem &item, int ticket);

private:
    Outcome storeWhole(const ZipSourceItem &item, int ticket, bool *fromFile);
    Outcome storeBlocks(const ZipSourceItem &item, int firstTicket);
    Outcome storeFromFile(const ZipSourceItem &item);
    Outcome written(bool ok) const;
    Outcome sourceFailed(const ZipSourceItem &item, const QString &reason);
    static ZipStreamWriter::Entry entryOf(const ZipSourceItem &item);

    ZipStreamWriter &m_writer;
    ZipWriteMonitor &m_monitor;
    ZipPrecompressor *m_precompressor;
    int m_level;
};
