#include "core/zip/ZipWriter.h"

#include "core/util/ReadAheadFile.h"
#include "core/util/SystemErrorText.h"
#include "core/zip/AtomicArchiveFile.h"
#include "core/zip/ZipEntrySource.h"
#include "core/zip/ZipPrecompressor.h"
#include "core/zip/ZipStreamWriter.h"
#include "core/zip/ZipTimestamp.h"
#include "core/zip/ZipWriterObserver.h"

#include <cerrno>
#include <ctime>

namespace {

// The local time a DOS date and time stand for, as the zip library's reading of an entry gave
// it, so that archives written before keep comparing the same.
qint64 dosToUnix(quint16 date, quint16 time)
{
    tm local{};
    local.tm_year = ((date >> 9) & 0x7F) + 80;
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = (time >> 11) & 0x1F;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    local.tm_isdst = -1;
    return qint64(::mktime(&local));
}

QString notOpenText()
{
    return QStringLiteral("Das Zip-Archiv ist nicht geöffnet.");
}

} // namespace

ZipWriter::ZipWriter(ZipWriterObserver &observer, std::shared_ptr<ZipItemTable> table)
    : m_observer(observer), m_monitor(observer),
      m_table(table ? std::move(table) : std::make_shared<ZipItemTable>()),
      m_entryIndex([this](quint32 slot) { return slotName(slot); })
{}

QByteArrayView ZipWriter::slotName(quint32 slot) const
{
    const Slot &found = m_slots[slot];
    if (found.oldIndex >= 0)
        return m_oldDirectory.rawName(m_oldDirectory.records()[size_t(found.oldIndex)]);
    return m_table->storedBytes(found.item);
}

const ZipSourceItem &ZipWriter::itemAt(qint64 row)
{
    m_table->fill(row, m_item);
    return m_item;
}

ZipWriter::~ZipWriter()
{
    discard();
}

ZipResult ZipWriter::open(const QString &zipPath, const ZipOptions &options)
{
    discard();
    m_options = options;
    m_zipPath = zipPath;
    AtomicArchiveFile::removeLeftovers(zipPath);
    if (options.update) {
        const ZipResult read = readOldArchive();
        if (!read.ok()) {
            closeSession();
            return read;
        }
    }
    m_archiveFile = std::make_unique<AtomicArchiveFile>(zipPath);
    m_isOpen = true;
    return ZipResult::success();
}

ZipResult ZipWriter::readOldArchive()
{
    m_oldArchive.setFileName(m_zipPath);
    if (!m_oldArchive.exists())
        return ZipResult::success(); // a new archive
    const auto cannotOpen = [this](const QString &reason) {
        return ZipResult::failed(
            QStringLiteral("Das Zip-Archiv \"%1\" kann nicht geöffnet werden: %2")
                .arg(m_zipPath, reason));
    };
    if (!m_oldArchive.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return cannotOpen(m_oldArchive.errorString());
    if (m_oldArchive.size() == 0) {
        m_oldArchive.close(); // an empty file is an archive without entries
        return ZipResult::success();
    }
    if (!m_oldDirectory.read(m_oldArchive)) {
        m_oldArchive.close();
        return cannotOpen(QStringLiteral("Die Datei ist kein Zip-Archiv."));
    }
    const auto &records = m_oldDirectory.records();
    m_entryIndex.reserve(qsizetype(records.size()));
    for (size_t index = 0; index < records.size(); ++index) {
        // By the name's bytes: a name that is not UTF-8 is found as it is stored. Of two
        // entries with the same name, the later one is found.
        m_slots.push_back({qint64(index), -1});
        m_entryIndex.insert(m_oldDirectory.rawName(records[index]), quint32(m_slots.size() - 1));
    }
    return ZipResult::success();
}

void ZipWriter::refuse(const ZipSourceItem &item, const QString &reason)
{
    if (item.isFolder)
        m_observer.sourceProblem(item.nativePath, reason);
    else
        m_observer.itemRefused(item, reason);
}

bool ZipWriter::addItem(ZipSourceItem item)
{
    if (!m_isOpen) {
        refuse(item, notOpenText());
        return false;
    }
    if (item.storedBytes.isEmpty() || item.storedBytes.size() > 0xFFFF) {
        refuse(item, systemErrorText(ENAMETOOLONG));
        return false;
    }
    item.mtime = ZipTimestamp::representable(item.mtime);
    const qint64 slot = m_entryIndex.find(item.storedBytes);
    const qint64 pending = slot >= 0 ? m_slots[size_t(slot)].pending() : -1;
    // The file this session matched under the name before: stored by it, or found up to date.
    const qint64 earlier =
        pending >= 0 ? pending : (slot >= 0 ? m_slots[size_t(slot)].upToDate() : -1);
    if (earlier >= 0 && m_table->nativePath(earlier) == QByteArrayView(item.nativePath)) {
        // The same file named again by a later name list of a create-new session: it is
        // stored once, and the caller hears of every repeat. In update mode the entry is up
        // to date by now.
        if (!m_options.update)
            m_observer.storedAgain(itemAt(earlier));
        else if (!item.isFolder)
            m_observer.upToDate(itemAt(earlier));
        return false;
    }
    // Another file under a name this session already matched: a later name list wins, in both
    // modes. Otherwise, in update mode an entry of the old archive is replaced only by a newer
    // file.
    if (slot >= 0 && earlier < 0 && m_options.update &&
        !isNewerThanEntry(m_slots[size_t(slot)].oldIndex, item.mtime)) {
        const qint64 row = m_table->append(item);
        m_slots[size_t(slot)].item = -row - 2;
        if (!item.isFolder)
            m_observer.upToDate(itemAt(row));
        return false;
    }

    item.hadEntry = slot >= 0 && m_slots[size_t(slot)].oldIndex >= 0;
    const qint64 size = item.size;
    if (slot >= 0) {
        Slot &target = m_slots[size_t(slot)];
        if (earlier >= 0 && !m_table->isFolder(earlier))
            m_observer.entryReplaced(itemAt(earlier));
        if (pending >= 0)
            m_pendingBytes -= m_table->size(pending);
        else
            ++m_itemCount;
        // A replaced item stays in the table unused: the name index reads the slot's name.
        target.item = m_table->append(item);
    } else {
        m_slots.push_back({-1, m_table->append(item)});
        m_entryIndex.insert(item.storedBytes, quint32(m_slots.size() - 1));
        ++m_itemCount;
    }
    m_pendingBytes += size;
    return true;
}

bool ZipWriter::isNewerThanEntry(qint64 oldIndex, qint64 mtime) const
{
    const CentralRecord &record = m_oldDirectory.records()[size_t(oldIndex)];
    if (record.hasUnixTime)
        return mtime > record.unixTime;
    return ZipTimestamp::dosRounded(mtime) > dosToUnix(record.dosDate, record.dosTime);
}

ZipResult ZipWriter::commit()
{
    if (!m_isOpen)
        return ZipResult::failed(notOpenText());
    if (m_itemCount == 0) {
        // Nothing to store: an update leaves the archive untouched, and a session that stores
        // nothing never costs the archive that is there either.
        const bool upToDate = !m_slots.empty();
        discard();
        if (upToDate)
            return ZipResult::success();
        return ZipResult::failed(
            QStringLiteral("Keine Datei konnte gespeichert werden, das Zip-Archiv \"%1\" bleibt "
                           "unverändert.")
                .arg(m_zipPath));
    }

    m_monitor.start(m_pendingBytes);
    const int fd = m_archiveFile->createTemporary();
    if (fd < 0) {
        const ZipResult result = writeFailure(errno);
        discard();
        return result;
    }
    ZipStreamWriter writer(fd);
    writer.setCancelCheck([this] { return m_monitor.pollCancel(); });
    writer.setComment(m_oldDirectory.rawComment());
    ZipResult result = writeArchive(writer);
    if (result.ok() && !m_archiveFile->commitTemporary())
        result = writeFailure(errno);
    if (result.ok())
        m_monitor.finish();
    discard(); // a temporary file not committed goes with the session
    return result;
}

ZipResult ZipWriter::writeArchive(ZipStreamWriter &writer)
{
    const bool precompressed = planPrecompression();
    // The tickets in the order the precompressor plans the files.
    int nextTicket = 0;
    ZipEntrySource source(writer, m_monitor, m_precompressor.get(), m_options.level);
    // Unchanged entries are copied in the order of their data: a read of a large window serves
    // many small ones.
    ReadAheadFile oldArchive(m_oldArchive.isOpen() ? m_oldArchive.handle() : -1);
    const auto copyOld = [&](qint64 oldIndex) {
        return writer.copyEntry(m_oldDirectory, qsizetype(oldIndex), oldArchive);
    };
    using Outcome = ZipStreamWriter::Outcome;
    for (size_t index = 0; index < m_slots.size(); ++index) {
        const Slot &slot = m_slots[index];
        Outcome outcome;
        bool copied = slot.pending() < 0;
        if (copied) {
            outcome = copyOld(slot.oldIndex);
        } else {
            int ticket = -1;
            if (precompressed && isPrecompressed(slot.pending())) {
                ticket = nextTicket;
                nextTicket += ZipPrecompressor::ticketCount(m_table->size(slot.pending()));
            }
            outcome = source.store(itemAt(slot.pending()), ticket);
            // An entry whose new file failed keeps its old data, as if the file had not been
            // touched.
            if (outcome == Outcome::SourceFailed && slot.oldIndex >= 0) {
                copied = true;
                outcome = copyOld(slot.oldIndex);
            }
        }
        switch (outcome) {
        case Outcome::Written:
            break;
        case Outcome::SourceFailed:
            if (copied) {
                // The old archive cannot give an entry it lists: writing on would lose it.
                return ZipResult::failed(
                    QStringLiteral("Das Zip-Archiv \"%1\" kann nicht geschrieben werden: Das "
                                   "Zip-Archiv ist beschädigt.")
                        .arg(m_zipPath));
            }
            break;
        case Outcome::Cancelled:
            return ZipResult::cancelled();
        case Outcome::WriteFailed:
            return m_monitor.isCancelled() || writer.error() == ECANCELED
                       ? ZipResult::cancelled()
                       : writeFailure(writer.error());
        }
    }
    if (writer.entryCount() == 0) {
        // Never let the failed files cost the archive that was there before.
        return ZipResult::failed(
            QStringLiteral(
                "Keine Datei konnte gelesen werden, das Zip-Archiv \"%1\" bleibt unverändert.")
                .arg(m_zipPath));
    }
    if (!writer.finish())
        return writeFailure(writer.error());
    return ZipResult::success();
}

ZipResult ZipWriter::writeFailure(int error) const
{
    return ZipResult::failed(
        QStringLiteral("Das Zip-Archiv \"%1\" kann nicht geschrieben werden: %2")
            .arg(m_zipPath, systemErrorText(error)));
}

bool ZipWriter::isPrecompressed(qint64 row) const
{
    return row >= 0 && !m_table->isFolder(row) && m_table->size(row) > 0;
}

bool ZipWriter::planPrecompression()
{
    if (m_options.level <= 0)
        return false;
    m_precompressor = std::make_unique<ZipPrecompressor>(qBound(1, m_options.level, 9));
    // The workers run ahead in the order in which the entries are written, asking for the next
    // file as they get to it. The table outlives the precompressor (closeSession), so the paths
    // are not copied.
    m_precompressor->startPlanned(
        [this, slot = size_t(0)](ZipPrecompressor::PlannedFile *next) mutable {
            while (slot < m_slots.size()) {
                const qint64 row = m_slots[slot++].pending();
                if (isPrecompressed(row)) {
                    *next = {m_table->nativePath(row), m_table->size(row)};
                    return true;
                }
            }
            return false;
        });
    return true;
}

void ZipWriter::discard()
{
    closeSession();
}

void ZipWriter::closeSession()
{
    // The workers go first: they read the items' paths.
    m_precompressor.reset();
    m_isOpen = false;
    m_archiveFile.reset();
    m_oldArchive.close();
    m_oldDirectory = ZipCentralDirectory();
    m_slots = {};
    m_itemCount = 0;
    m_entryIndex.clear();
    m_pendingBytes = 0;
}
