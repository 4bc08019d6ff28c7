#pragma once

#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipItemTable.h"
#include "core/zip/ZipNameIndex.h"
#include "core/zip/ZipOptions.h"
#include "core/zip/ZipResult.h"
#include "core/zip/ZipSourceItem.h"
#include "core/zip/ZipWriteMonitor.h"

#include <QFile>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

class AtomicArchiveFile;
class ZipPrecompressor;
class ZipStreamWriter;
class ZipWriterObserver;

// One archive session of an archive run, in place of the zip library's init, set-options and
// archive calls: open() once, addItem() for every file and folder the engine's walk resolved,
// commit() once at the end. The writer resolves no names and lists no folder: it stores what it
// is given, and tells its observer what became of every item. Nothing is written before commit();
// it writes the whole archive in one go with store notifications, progress and cancel, and a
// cancelled or failed commit leaves the archive on disk exactly as it was.
//
// Update mode: a file is stored when it has no entry or is newer than its entry (the entry's
// extended timestamp when it has one, else its DOS time); all other entries stay, copied as they
// are stored. A file that fails while it is written keeps its old entry. Create-new mode: the
// old archive is replaced only by a complete new one; a session that stores nothing fails and
// leaves it as it was.
class ZipWriter
{
public:
    // table: where the session keeps its items (the caller may keep them beyond the session);
    // a table of its own when none is given.
    explicit ZipWriter(ZipWriterObserver &observer, std::shared_ptr<ZipItemTable> table = {});
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Only the run-wide options count (update, level).
    ZipResult open(const QString &zipPath, const ZipOptions &options);
    // True when the item will be stored by commit(). Otherwise the observer has heard why:
    // up to date with its entry, the same file once more, or refused (a problem of the item).
    // The item is kept compactly in the item table; what the observer hears of later is an item
    // made from it again, with its row in the table (ZipSourceItem::record).
    bool addItem(ZipSourceItem item);
    ZipResult commit();
    // Drops the session without touching the archive.
    void discard();

    bool isOpen() const { return m_isOpen; }
    const QString &zipPath() const { return m_zipPath; }

private:
    // One entry of the new archive in write order: an entry of the old archive, a matched item,
    // or both (the item replaces the entry, which stays should the item fail). Sixteen bytes, as
    // a run has one per file.
    struct Slot
    {
        qint64 oldIndex = -1;
        // A row of the item table: the item to store (>= 0), or -(row + 2) for the file found
        // up to date with the entry in this session (update mode); -1 for neither.
        qint64 item = -1;

        qint64 pending() const { return item >= 0 ? item : -1; }
        qint64 upToDate() const { return item <= -2 ? -item - 2 : -1; }
    };

    ZipResult readOldArchive();
    void refuse(const ZipSourceItem &item, const QString &reason);
    bool isNewerThanEntry(qint64 oldIndex, qint64 mtime) const;
    QByteArrayView slotName(quint32 slot) const;
    // The item of the row as the observer hears of it (one buffer for all of them).
    const ZipSourceItem &itemAt(qint64 row);
    ZipResult writeArchive(ZipStreamWriter &writer);
    // Starts the precompressor over the items to store; false at level 0.
    bool planPrecompression();
    bool isPrecompressed(qint64 row) const;
    ZipResult writeFailure(int error) const;
    void closeSession();

    ZipWriterObserver &m_observer;
    ZipWriteMonitor m_monitor;
    ZipOptions m_options;
    QString m_zipPath;
    bool m_isOpen = false;
    std::unique_ptr<AtomicArchiveFile> m_archiveFile;
    std::unique_ptr<ZipPrecompressor> m_precompressor;
    // Update mode: the archive as it was, read through its directory and copied raw.
    QFile m_oldArchive;
    ZipCentralDirectory m_oldDirectory;
    // Not a vector: a million slots grow without a second copy of them all.
    std::deque<Slot> m_slots;
    std::shared_ptr<ZipItemTable> m_table;
    qint64 m_itemCount = 0;    // slots with an item to store
    ZipNameIndex m_entryIndex; // stored name bytes -> slot
    ZipSourceItem m_item;
    qint64 m_pendingBytes = 0;
};
