#include "core/zip/TZipWriter.h"

#include "core/zip/AtomicArchiveFile.h"
#include "core/zip/ZipEntrySource.h"
#include "core/zip/ZipNameResolver.h"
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

int cancelCallback(zip_t *, void *state)
{
    return static_cast<ZipWriteMonitor *>(state)->pollCancel() ? 1 : 0;
}

QString zipErrorText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

} // namespace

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

    m_archiveFile =
        std::make_unique<AtomicArchiveFile>(options.update ? zipPath : QString(), zipPath, m_monitor);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = m_archiveFile->create(&error);
    if (source != nullptr) {
        m_zip =
            zip_open_from_source(source, ZIP_CREATE | (options.update ? 0 : ZIP_TRUNCATE), &error);
        if (m_zip == nullptr)
            zip_source_free(source);
    }
    if (m_zip == nullptr) {
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        m_archiveFile.reset();
        return ZipResult::failed(
            QStringLiteral("Das Zip-Archiv \"%1\" kann nicht geöffnet werden: %2")
                .arg(zipPath, reason));
    }
    zip_error_fini(&error);
    zip_register_cancel_callback_with_state(m_zip, &cancelCallback, nullptr, &m_monitor);
    return ZipResult::success();
}

void TZipWriter::setOptions(const ZipOptions &options)
{
    m_options.recurse = options.recurse;
    m_options.systemAndHidden = options.systemAndHidden;
    m_options.junkFolders = options.junkFolders;
}

int TZipWriter::archive(const QStringList &names, const QString &baseFolder)
{
    if (m_zip == nullptr)
        return 0;
    int added = 0;
    ZipNameResolver resolver(
        m_options, [&](ZipSourceItem &&item) { added += add(std::move(item)) ? 1 : 0; },
        [this] { return m_monitor.pollCancel(); });
    for (const QString &name : names)
        resolver.resolve(name, baseFolder);
    return added;
}

bool TZipWriter::add(ZipSourceItem &&item)
{
    const QByteArray name = item.storedName.toUtf8();
    const zip_int64_t existing = zip_name_locate(m_zip, name.constData(), ZIP_FL_ENC_RAW);
    // The same file named again by a later name list of a create-new session: a second call
    // of the zip library would store it once more, so the caller hears of it once more.
    if (existing >= 0 && !m_options.update) {
        const ZipEntrySource *pending = m_pending.value(zip_uint64_t(existing));
        if (pending != nullptr && pending->item().sourcePath == item.sourcePath) {
            m_observer.storedAgain(item.storedName, item.sourcePath);
            return false;
        }
    }
    // Within one session a later name list wins in create-new mode, as a second call of the
    // zip library would replace the entry; in update mode only a newer file replaces it.
    if (existing >= 0 && m_options.update && !isNewerThanEntry(zip_uint64_t(existing), item.mtime))
        return false;

    auto source = std::make_unique<ZipEntrySource>(std::move(item), m_monitor);
    zip_source_t *zipSource = source->create(m_zip);
    if (zipSource == nullptr)
        return false;
    zip_uint64_t index;
    if (existing >= 0) {
        index = zip_uint64_t(existing);
        if (zip_file_replace(m_zip, index, zipSource, 0) < 0) {
            zip_source_free(zipSource);
            return false;
        }
        if (ZipEntrySource *replaced = m_pending.value(index))
            m_pendingBytes -= replaced->item().size;
    } else {
        const zip_int64_t added =
            zip_file_add(m_zip, name.constData(), zipSource, ZIP_FL_ENC_UTF_8);
        if (added < 0) {
            zip_source_free(zipSource);
            return false;
        }
        index = zip_uint64_t(added);
    }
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
        m_zip, index, ZipTimestamp::ExtraFieldId, 0, &length, ZIP_FL_CENTRAL);
    if (const auto entryTime = ZipTimestamp::modificationTime(field, length))
        return mtime > *entryTime;
    zip_stat_t st;
    if (zip_stat_index(m_zip, index, 0, &st) != 0 || (st.valid & ZIP_STAT_MTIME) == 0)
        return true;
    return ZipTimestamp::dosRounded(mtime) > qint64(st.mtime);
}

void TZipWriter::describeEntry(zip_uint64_t index, const ZipSourceItem &item)
{
    if (item.isFolder || m_options.level <= 0)
        zip_set_file_compression(m_zip, index, ZIP_CM_STORE, 0);
    else
        zip_set_file_compression(m_zip, index, ZIP_CM_DEFLATE,
                                 zip_uint32_t(qBound(1, m_options.level, 9)));
    zip_file_set_mtime(m_zip, index, time_t(item.mtime), 0);

    const zip_uint32_t type = item.isFolder ? S_IFDIR : S_IFREG;
    zip_uint32_t attributes = ((type | item.mode) << 16) | (item.isFolder ? DosFolderAttribute : 0);
    if ((item.mode & S_IWUSR) == 0)
        attributes |= DosReadOnlyAttribute;
    zip_file_set_external_attributes(m_zip, index, 0, ZIP_OPSYS_UNIX, attributes);

    const QByteArray timestamp = ZipTimestamp::fieldData(item.mtime);
    const zip_flags_t both = ZIP_FL_LOCAL | ZIP_FL_CENTRAL;
    zip_file_extra_field_delete_by_id(m_zip, index, ZipTimestamp::ExtraFieldId, ZIP_EXTRA_FIELD_ALL,
                                      both);
    zip_file_extra_field_set(m_zip, index, ZipTimestamp::ExtraFieldId, ZIP_EXTRA_FIELD_NEW,
                             reinterpret_cast<const zip_uint8_t *>(timestamp.constData()),
                             zip_uint16_t(timestamp.size()), both);
}

ZipResult TZipWriter::commit()
{
    if (m_zip == nullptr)
        return ZipResult::failed(QStringLiteral("Das Zip-Archiv ist nicht geöffnet."));

    if (zip_get_num_entries(m_zip, 0) == 0) {
        // libzip would delete the file through its source; the decision is ours: only a
        // create-new run that stores nothing leaves no archive behind.
        const bool removeOld = !m_options.update;
        discard();
        if (removeOld && QFile::exists(m_zipPath) && !QFile::remove(m_zipPath))
            return ZipResult::failed(
                QStringLiteral("Das alte Zip-Archiv \"%1\" kann nicht gelöscht werden.")
                    .arg(m_zipPath));
        return ZipResult::success();
    }

    m_monitor.start(m_pendingBytes);
    planPrecompression();
    // libzip cannot leave out an entry whose file failed while it was written; such a write
    // ends in a temporary archive, from which a second pass drops those entries.
    m_archiveFile->setHoldBackOnFailedSources(true);
    if (zip_close(m_zip) < 0) {
        const bool cancelled =
            m_monitor.isCancelled() || zip_error_code_zip(zip_get_error(m_zip)) == ZIP_ER_CANCELLED;
        const ZipResult result =
            cancelled ? ZipResult::cancelled() : writeFailure(zip_get_error(m_zip));
        discard();
        return result;
    }
    m_zip = nullptr;
    m_monitor.finish();
    const QString heldBack = m_archiveFile->heldBackPath();
    const ZipResult result =
        heldBack.isEmpty() ? ZipResult::success() : removeFailedEntries(heldBack);
    closeSession();
    return result;
}

ZipResult TZipWriter::removeFailedEntries(const QString &heldBackPath)
{
    AtomicArchiveFile heldBack(heldBackPath, m_zipPath, m_monitor);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = heldBack.create(&error);
    zip_t *zip = source != nullptr ? zip_open_from_source(source, 0, &error) : nullptr;
    if (zip == nullptr) {
        if (source != nullptr)
            zip_source_free(source);
        const ZipResult result = writeFailure(&error);
        zip_error_fini(&error);
        QFile::remove(heldBackPath);
        return result;
    }
    zip_error_fini(&error);
    zip_register_cancel_callback_with_state(zip, &cancelCallback, nullptr, &m_monitor);

    // In update mode the old archive is still in place: an entry whose new file failed keeps
    // its old data, as it would have had the file not been touched.
    zip_t *original = m_options.update
                          ? zip_open(QFile::encodeName(m_zipPath).constData(), ZIP_RDONLY, nullptr)
                          : nullptr;
    zip_int64_t survivors = zip_get_num_entries(zip, 0);
    for (const auto &entrySource : m_sources) {
        if (!entrySource->failed())
            continue;
        const QByteArray name = entrySource->item().storedName.toUtf8();
        const zip_int64_t index = zip_name_locate(zip, name.constData(), ZIP_FL_ENC_RAW);
        if (index < 0)
            continue;
        const zip_int64_t oldIndex =
            original ? zip_name_locate(original, name.constData(), ZIP_FL_ENC_RAW) : -1;
        if (oldIndex >= 0 &&
            restoreEntry(zip, zip_uint64_t(index), original, zip_uint64_t(oldIndex)))
            continue;
        if (zip_delete(zip, zip_uint64_t(index)) == 0)
            --survivors;
    }

    ZipResult result = ZipResult::success();
    if (survivors == 0) {
        // Never let the failed files cost the archive that was there before.
        zip_discard(zip);
        result = ZipResult::failed(
            QStringLiteral(
                "Keine Datei konnte gelesen werden, das Zip-Archiv \"%1\" bleibt unverändert.")
                .arg(m_zipPath));
    } else if (zip_close(zip) < 0) {
        const bool cancelled =
            m_monitor.isCancelled() || zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_CANCELLED;
        result = cancelled ? ZipResult::cancelled() : writeFailure(zip_get_error(zip));
        zip_discard(zip);
    }
    if (original != nullptr)
        zip_discard(original);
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
    zip_source_t *source = zip_source_zip(zip, original, oldIndex, 0, 0, -1);
    if (source == nullptr)
        return false;
    if (zip_file_replace(zip, index, source, 0) != 0) {
        zip_source_free(source);
        return false;
    }
    zip_set_file_compression(zip, index, ZIP_CM_DEFLATE,
                             zip_uint32_t(qBound(1, m_options.level, 9)));
    zip_file_set_mtime(zip, index, st.mtime, 0);
    zip_file_set_external_attributes(zip, index, 0, system, attributes);
    const zip_flags_t both = ZIP_FL_LOCAL | ZIP_FL_CENTRAL;
    zip_file_extra_field_delete_by_id(zip, index, ZipTimestamp::ExtraFieldId, ZIP_EXTRA_FIELD_ALL,
                                      both);
    zip_uint16_t length = 0;
    const zip_uint8_t *field = zip_file_extra_field_get_by_id(
        original, oldIndex, ZipTimestamp::ExtraFieldId, 0, &length, ZIP_FL_CENTRAL);
    if (const auto entryTime = ZipTimestamp::modificationTime(field, length)) {
        const QByteArray timestamp = ZipTimestamp::fieldData(*entryTime);
        zip_file_extra_field_set(zip, index, ZipTimestamp::ExtraFieldId, ZIP_EXTRA_FIELD_NEW,
                                 reinterpret_cast<const zip_uint8_t *>(timestamp.constData()),
                                 zip_uint16_t(timestamp.size()), both);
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
    for (const zip_uint64_t index : indexes) {
        ZipEntrySource *source = m_pending.value(index);
        const ZipSourceItem &item = source->item();
        if (!item.isFolder && item.size > 0 && item.size <= ZipPrecompressor::MaxFileSize)
            source->takeFrom(m_precompressor.get(),
                             m_precompressor->plan(item.sourcePath, item.size));
    }
    m_precompressor->start();
}

void TZipWriter::discard()
{
    if (m_zip != nullptr)
        zip_discard(m_zip);
    m_zip = nullptr;
    closeSession();
}

void TZipWriter::closeSession()
{
    // The archive handle is gone: its sources may go now, after the workers that feed them.
    m_precompressor.reset();
    m_pending.clear();
    m_sources.clear();
    m_archiveFile.reset();
    m_pendingBytes = 0;
}
