#pragma once

#include "core/zip/ZipHandles.h"
#include "core/zip/ZipOptions.h"
#include "core/zip/ZipResult.h"
#include "core/zip/ZipSourceItem.h"
#include "core/zip/ZipWriteMonitor.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>
#include <zip.h>

class AtomicArchiveFile;
class ZipEntrySource;
class ZipPrecompressor;
class ZipWriterObserver;

// One archive session of an archive run, in place of the zip library's init, set-options and
// archive calls: open() once, addItem() for every file and folder the engine's walk resolved,
// commit() once at the end. The writer resolves no names and lists no folder: it stores what it
// is given, and tells its observer what became of every item. Nothing is written before commit();
// it writes the whole archive in one go with store notifications, progress and cancel, and a
// cancelled or failed commit leaves the archive on disk exactly as it was.
//
// Update mode: a file is stored when it has no entry or is newer than its entry (the entry's
// extended timestamp when it has one, else its DOS time); all other entries stay. Create-new
// mode: the old archive is replaced only by a complete new one; a session that stores nothing
// fails and leaves it as it was.
class TZipWriter
{
public:
    explicit TZipWriter(ZipWriterObserver &observer);
    ~TZipWriter();
    TZipWriter(const TZipWriter &) = delete;
    TZipWriter &operator=(const TZipWriter &) = delete;

    // Only the run-wide options count (update, level).
    ZipResult open(const QString &zipPath, const ZipOptions &options);
    // True when the item will be stored by commit(). Otherwise the observer has heard why:
    // up to date with its entry, the same file once more, or refused (a problem of the item).
    bool addItem(ZipSourceItem item);
    ZipResult commit();
    // Drops the session without touching the archive.
    void discard();

    bool isOpen() const { return m_zip != nullptr; }
    // German text for a libzip error: the system's reason when there is one.
    static QString zipErrorText(zip_error_t *error);
    const QString &zipPath() const { return m_zipPath; }

private:
    void refuse(const ZipSourceItem &item, const QString &reason);
    bool isNewerThanEntry(zip_uint64_t index, qint64 mtime) const;
    void describeEntry(zip_uint64_t index, const ZipSourceItem &item);
    ZipResult removeFailedEntries(const QString &heldBackPath);
    bool restoreEntry(zip_t *zip, zip_uint64_t index, zip_t *original, zip_uint64_t oldIndex) const;
    void setTimestamp(zip_t *zip, zip_uint64_t index, qint64 mtime) const;
    ZipResult writeFailure(zip_error_t *error) const;
    ZipResult closeArchive(ZipArchiveHandle &zip);
    void planPrecompression();
    void closeSession();

    ZipWriterObserver &m_observer;
    ZipWriteMonitor m_monitor;
    ZipOptions m_options;
    QString m_zipPath;
    ZipArchiveHandle m_zip;
    std::unique_ptr<AtomicArchiveFile> m_archiveFile;
    std::unique_ptr<ZipPrecompressor> m_precompressor;
    std::vector<std::unique_ptr<ZipEntrySource>> m_sources;
    QHash<zip_uint64_t, ZipEntrySource *> m_pending; // entry index -> source stored there
    QHash<QByteArray, zip_uint64_t> m_entryIndex;     // stored name bytes -> entry index
    // Update mode: stored name -> the file found up to date with its entry in this session.
    QHash<QByteArray, ZipSourceItem> m_upToDate;
    qint64 m_pendingBytes = 0;
    // Entries of the archive as it was; the session's new entries come behind them.
    zip_int64_t m_originalEntries = 0;
};
