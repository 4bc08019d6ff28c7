#include "core/zip/TZipWriter.h"

#include "core/util/SystemErrorText.h"
#include "core/zip/AtomicArchiveFile.h"
#include "core/zip/ZipEntrySource.h"
#include "core/zip/ZipPrecompressor.h"
#include "core/zip/ZipSourceItem.h"
#include "core/zip/ZipTimestamp.h"
#include "core/zip/ZipWriterObserver.h"

#include <QFile>

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr zip_uint32_t DosFolderAttribute = 0x10;
constexpr zip_uint32_t DosReadOnlyAttribute = 0x01;

// libzip calls this while it writes; an exception must not pass through its C frames. A failing
// observer ends the write (the archive stays as it was), and the writer rethrows its exception
// afterwards: it is no cancel.
int cancelCallback(zip_t *, void *state) noexcept
{
    auto *monitor = static_cast<ZipWriteMonitor *>(state);
    try {
        return monitor->pollCancel() ? 1 : 0;
    } catch (...) {
        monitor->keepFailure(std::current_exception());
        return 1;
    }
}

bool isValidUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// C0 controls other than tab, CR and LF.
bool hasControlCharacter(const QByteArray &bytes)
{
    return std::any_of(bytes.cbegin(), bytes.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
}

} // namespace

QString TZipWriter::zipErrorText(zip_error_t *error)
{
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return SystemErrorText(zip_error_code_system(error));
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("Die Datei ist kein Zip-Archiv.");
    case ZIP_ER_INCONS:
        return QStringLiteral("Das Zip-Archiv ist beschädigt.");
    case ZIP_ER_MEMORY:
        return QStringLiteral("Nicht genug Arbeitsspeicher.");
    case ZIP_ER_CANCELLED:
        return QStringLiteral("Abgebrochen.");
    default:
        return QStringLiteral("Fehler der Zip-Bibliothek (%1).")
            .arg(QString::fromLocal8Bit(zip_error_strerror(error)));
    }
}

TZipWriter::TZipWriter(ZipWriterObserver &observer) : m_observer(observer), m_monitor(observer) {}

TZipWriter::~TZipWriter()
{
    discard();
}

ZipResult TZipWriter::open(const QString &zipPath, const ZipOptions &options)
{
    discard();
    m_options = options;
    m_zipPath = zipPath;
    AtomicArchiveFile::removeLeftovers(zipPath);

    m_archiveFile = std::make_unique<AtomicArchiveFile>(options.update ? zipPath : QString(),
                                                        zipPath, m_monitor);
    zip_error_t error;
    zip_error_init(&error);
    ZipSourceHandle source(m_archiveFile->create(&error));
    if (source) {
        m_zip.reset(zip_open_from_source(source.get(),
                                         ZIP_CREATE | (options.update ? 0 : ZIP_TRUNCATE), &error));
        if (m_zip)
            source.release(); // the archive owns it now
    }
    if (!m_zip) {
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        m_archiveFile.reset();
        m_monitor.rethrowFailure();
        return ZipResult::failed(
            QStringLiteral("Das Zip-Archiv \"%1\" kann nicht geöffnet werden: %2")
                .arg(zipPath, reason));
    }
    zip_error_fini(&error);
    zip_register_cancel_callback_with_state(m_zip.get(), &cancelCallback, nullptr, &m_monitor);
    m_originalEntries = zip_get_num_entries(m_zip.get(), 0);
    // libzip looks names up by their UTF-8 form, into which it turns a name stored without the
    // UTF-8 flag as if it were code page 437: a name that is not UTF-8 would never be found
    // by its bytes, and adding it again would fail. The session keeps its own index of bytes.
    m_entryIndex.clear();
    m_entryIndex.reserve(qsizetype(m_originalEntries));
    for (zip_int64_t index = 0; index < m_originalEntries; ++index) {
        if (const char *name = zip_get_name(m_zip.get(), zip_uint64_t(index), ZIP_FL_ENC_RAW))
            m_entryIndex.insert(QByteArray(name), zip_uint64_t(index));
    }
    return ZipResult::success();
}

void TZipWriter::refuse(const ZipSourceItem &item, const QString &reason)
{
    if (item.isFolder)
        m_observer.sourceProblem(item.nativePath, reason);
    else
        m_observer.itemRefused(item, reason);
}

bool TZipWriter::addItem(ZipSourceItem item)
{
    if (!m_zip) {
        refuse(item, QStringLiteral("Das Zip-Archiv ist nicht geöffnet."));
        return false;
    }
    item.mtime = ZipTimestamp::representable(item.mtime);
    const QByteArray name = item.storedBytes; // a copy: the item moves into its source
    const auto indexed = m_entryIndex.constFind(name);
    const zip_int64_t existing = indexed != m_entryIndex.cend() ? zip_int64_t(*indexed) : -1;
    ZipEntrySource *pending = existing >= 0 ? m_pending.value(zip_uint64_t(existing)) : nullptr;
    // The file this session matched under the name before: stored by it, or found up to date.
    const auto upToDate = m_upToDate.constFind(name);
    const ZipSourceItem *earlier = pending != nullptr              ? &pending->item()
                                   : upToDate != m_upToDate.cend() ? &*upToDate
                                                                   : nullptr;
    if (earlier != nullptr && earlier->nativePath == item.nativePath) {
        // The same file named again by a later name list of a create-new session: a second
        // call of the zip library would store it once more, so the caller hears of it once
        // more. In update mode the entry is up to date by now.
        if (!m_options.update)
            m_observer.storedAgain(item);
        else if (!item.isFolder)
            m_observer.upToDate(item);
        return false;
    }
    // Another file under a name this session already matched: a later name list wins, as a
    // second call of the zip library would replace the entry, in both modes. Otherwise, in
    // update mode an entry of the old archive is replaced only by a newer file.
    if (existing >= 0 && earlier == nullptr && m_options.update &&
        !isNewerThanEntry(zip_uint64_t(existing), item.mtime)) {
        if (!item.isFolder)
            m_observer.upToDate(item);
        m_upToDate.insert(name, item);
        return false;
    }

    item.hadEntry = existing >= 0 && existing < m_originalEntries;
    auto source = std::make_unique<ZipEntrySource>(std::move(item), m_monitor);
    ZipSourceHandle zipSource(source->create(m_zip.get()));
    if (!zipSource) {
        refuse(source->item(), zipErrorText(zip_get_error(m_zip.get())));
        return false;
    }
    zip_uint64_t index;
    if (existing >= 0) {
        index = zip_uint64_t(existing);
        if (zip_file_replace(m_zip.get(), index, zipSource.get(), 0) < 0) {
            refuse(source->item(), zipErrorText(zip_get_error(m_zip.get())));
            return false;
        }
        if (pending != nullptr)
            m_pendingBytes -= pending->item().size;
        if (earlier != nullptr && !earlier->isFolder)
            m_observer.entryReplaced(*earlier);
        if (upToDate != m_upToDate.cend())
            m_upToDate.erase(upToDate);
    } else {
        // A name that is not UTF-8 is stored as its bytes without the UTF-8 flag, as other zip
        // tools on Linux do, so that an extraction restores the same bytes. libzip refuses a
        // control character under the UTF-8 flag, so such a name goes the same way.
        const zip_flags_t encoding =
            isValidUtf8(name) && !hasControlCharacter(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
        const zip_int64_t added =
            zip_file_add(m_zip.get(), name.constData(), zipSource.get(), encoding);
        if (added < 0) {
            refuse(source->item(), zipErrorText(zip_get_error(m_zip.get())));
            return false;
        }
        index = zip_uint64_t(added);
        m_entryIndex.insert(name, index);
    }
    zipSource.release(); // the archive owns it now
    describeEntry(index, source->item());
    m_pending.insert(index, source.get());
    m_pendingBytes += source->item().size;
    m_sources.push_back(std::move(source));
    return true;
}

bool TZipWriter::isNewerThanEntry(zip_uint64_t index, qint64 mtime) const
{
    zip_uint16_t length = 0;
    const zip_uint8_t *field = zip_file_extra_field_get_by_id(
        m_zip.get(), index, ZipTimestamp::ExtraFieldId, 0, &length, ZIP_FL_CENTRAL);
    if (const auto entryTime = ZipTimestamp::modificationTime(field, length))
        return mtime > *entryTime;
    zip_stat_t st;
    if (zip_stat_index(m_zip.get(), index, 0, &st) != 0 || (st.valid & ZIP_STAT_MTIME) == 0)
        return true;
    return ZipTimestamp::dosRounded(mtime) > qint64(st.mtime);
}

void TZipWriter::describeEntry(zip_uint64_t index, const ZipSourceItem &item)
{
    zip_t *zip = m_zip.get();
    if (item.isFolder || m_options.level <= 0)
        zip_set_file_compression(zip, index, ZIP_CM_STORE, 0);
    else
        zip_set_file_compression(zip, index, ZIP_CM_DEFLATE,
                                 zip_uint32_t(qBound(1, m_options.level, 9)));

    const zip_uint32_t type = item.isFolder ? S_IFDIR : S_IFREG;
    zip_uint32_t attributes = ((type | item.mode) << 16) | (item.isFolder ? DosFolderAttribute : 0);
    if ((item.mode & S_IWUSR) == 0)
        attributes |= DosReadOnlyAttribute;
    zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, attributes);
    setTimestamp(zip, index, item.mtime);
}

void TZipWriter::setTimestamp(zip_t *zip, zip_uint64_t index, qint64 mtime) const
{
    zip_file_set_mtime(zip, index, time_t(mtime), 0);
    const QByteArray timestamp = ZipTimestamp::fieldData(mtime);
    const zip_flags_t both = ZIP_FL_LOCAL | ZIP_FL_CENTRAL;
    zip_file_extra_field_delete_by_id(zip, index, ZipTimestamp::ExtraFieldId, ZIP_EXTRA_FIELD_ALL,
                                      both);
    zip_file_extra_field_set(zip, index, ZipTimestamp::ExtraFieldId, ZIP_EXTRA_FIELD_NEW,
                             reinterpret_cast<const zip_uint8_t *>(timestamp.constData()),
                             zip_uint16_t(timestamp.size()), both);
}

ZipResult TZipWriter::commit()
{
    if (!m_zip)
        return ZipResult::failed(QStringLiteral("Das Zip-Archiv ist nicht geöffnet."));

    if (zip_get_num_entries(m_zip.get(), 0) == 0) {
        // libzip would delete the file through its source. A session that stores nothing
        // never costs the archive that is there: it stays as it was.
        discard();
        return ZipResult::failed(
            QStringLiteral("Keine Datei konnte gespeichert werden, das Zip-Archiv \"%1\" bleibt "
                           "unverändert.")
                .arg(m_zipPath));
    }

    m_monitor.start(m_pendingBytes);
    planPrecompression();
    // libzip cannot leave out an entry whose file failed while it was written; such a write
    // ends in a temporary archive, from which a second pass drops those entries.
    m_archiveFile->setHoldBackOnFailedSources(true);
    const ZipResult written = closeArchive(m_zip);
    if (!written.ok()) {
        discard();
        m_monitor.rethrowFailure();
        return written;
    }
    m_monitor.finish();
    const QString heldBack = m_archiveFile->heldBackPath();
    const ZipResult result =
        heldBack.isEmpty() ? ZipResult::success() : removeFailedEntries(heldBack);
    closeSession();
    m_monitor.rethrowFailure();
    return result;
}

ZipResult TZipWriter::closeArchive(ZipArchiveHandle &zip)
{
    if (zip_close(zip.get()) == 0) {
        zip.release(); // zip_close freed it
        return ZipResult::success();
    }
    const bool cancelled =
        m_monitor.isCancelled() || zip_error_code_zip(zip_get_error(zip.get())) == ZIP_ER_CANCELLED;
    const ZipResult result =
        cancelled ? ZipResult::cancelled() : writeFailure(zip_get_error(zip.get()));
    zip.reset();
    return result;
}

ZipResult TZipWriter::removeFailedEntries(const QString &heldBackPath)
{
    AtomicArchiveFile heldBack(heldBackPath, m_zipPath, m_monitor);
    zip_error_t error;
    zip_error_init(&error);
    ZipSourceHandle source(heldBack.create(&error));
    ZipArchiveHandle zip(source ? zip_open_from_source(source.get(), 0, &error) : nullptr);
    if (!zip) {
        const ZipResult result = writeFailure(&error);
        zip_error_fini(&error);
        QFile::remove(heldBackPath);
        return result;
    }
    source.release(); // the archive owns it now
    zip_error_fini(&error);
    zip_register_cancel_callback_with_state(zip.get(), &cancelCallback, nullptr, &m_monitor);

    // In update mode the old archive is still in place: an entry whose new file failed keeps
    // its old data, as it would have had the file not been touched.
    const ZipArchiveHandle original(
        m_options.update ? zip_open(QFile::encodeName(m_zipPath).constData(), ZIP_RDONLY, nullptr)
                         : nullptr);
    // The written archive holds the session's entries at the session's indexes, and the old
    // archive its entries at the same: no lookup by name, which fails for names not in UTF-8.
    zip_int64_t survivors = zip_get_num_entries(zip.get(), 0);
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (!it.value()->failed())
            continue;
        const zip_uint64_t index = it.key();
        if (original && zip_int64_t(index) < m_originalEntries &&
            restoreEntry(zip.get(), index, original.get(), index))
            continue;
        if (zip_delete(zip.get(), index) == 0)
            --survivors;
    }

    ZipResult result = ZipResult::success();
    if (survivors == 0) {
        // Never let the failed files cost the archive that was there before.
        result = ZipResult::failed(
            QStringLiteral(
                "Keine Datei konnte gelesen werden, das Zip-Archiv \"%1\" bleibt unverändert.")
                .arg(m_zipPath));
    } else {
        result = closeArchive(zip);
    }
    zip.reset();
    QFile::remove(heldBackPath);
    return result;
}

bool TZipWriter::restoreEntry(zip_t *zip, zip_uint64_t index, zip_t *original,
                              zip_uint64_t oldIndex) const
{
    zip_stat_t st;
    zip_uint32_t attributes = 0;
    zip_uint8_t system = 0;
    if (zip_stat_index(original, oldIndex, 0, &st) != 0 ||
        zip_file_get_external_attributes(original, oldIndex, 0, &system, &attributes) != 0)
        return false;
    ZipSourceHandle source(zip_source_zip(zip, original, oldIndex, 0, 0, -1));
    if (!source || zip_file_replace(zip, index, source.get(), 0) != 0)
        return false;
    source.release(); // the archive owns it now
    zip_set_file_compression(zip, index, ZIP_CM_DEFLATE,
                             zip_uint32_t(qBound(1, m_options.level, 9)));
    zip_file_set_external_attributes(zip, index, 0, system, attributes);
    zip_uint16_t length = 0;
    const zip_uint8_t *field = zip_file_extra_field_get_by_id(
        original, oldIndex, ZipTimestamp::ExtraFieldId, 0, &length, ZIP_FL_CENTRAL);
    if (const auto entryTime = ZipTimestamp::modificationTime(field, length)) {
        setTimestamp(zip, index, *entryTime);
    } else {
        zip_file_set_mtime(zip, index, st.mtime, 0);
        zip_file_extra_field_delete_by_id(zip, index, ZipTimestamp::ExtraFieldId,
                                          ZIP_EXTRA_FIELD_ALL, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
    }
    return true;
}

ZipResult TZipWriter::writeFailure(zip_error_t *error) const
{
    return ZipResult::failed(
        QStringLiteral("Das Zip-Archiv \"%1\" kann nicht geschrieben werden: %2")
            .arg(m_zipPath, zipErrorText(error)));
}

void TZipWriter::planPrecompression()
{
    if (m_options.level <= 0)
        return;
    m_precompressor = std::make_unique<ZipPrecompressor>(qBound(1, m_options.level, 9));
    // libzip writes the entries in index order; the workers must run ahead in the same order.
    std::vector<zip_uint64_t> indexes(m_pending.keyBegin(), m_pending.keyEnd());
    std::sort(indexes.begin(), indexes.end());
    m_precompressor->reserve(qsizetype(indexes.size()));
    for (const zip_uint64_t index : indexes) {
        ZipEntrySource *source = m_pending.value(index);
        const ZipSourceItem &item = source->item();
        if (item.isFolder || item.size <= 0)
            continue;
        if (item.size <= ZipPrecompressor::MaxFileSize)
            source->takeFrom(m_precompressor.get(),
                             m_precompressor->plan(item.nativePath, item.size));
        else
            source->takeBlocksFrom(m_precompressor.get(),
                                   m_precompressor->planBlocks(item.nativePath, item.size),
                                   ZipPrecompressor::blockCount(item.size));
    }
    m_precompressor->start();
}

void TZipWriter::discard()
{
    m_zip.reset();
    closeSession();
}

void TZipWriter::closeSession()
{
    // The archive handle is gone: its sources may go now, after the workers that feed them.
    m_precompressor.reset();
    m_pending.clear();
    m_entryIndex.clear();
    m_upToDate.clear();
    m_sources.clear();
    m_archiveFile.reset();
    m_pendingBytes = 0;
}
