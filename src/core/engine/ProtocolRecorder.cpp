/*
 * Collects the outcome of one archive write in memory and hands it to the protocol in a single
 * step. The callbacks turn an item into a record number, and the line, the reason, the repeats and
 * the up-to-date marks of a file all hang on that number. What has no such line becomes a whole
 * entry in m_problems. checkAccount compares the tallies with the number of matched files and may
 * add a problem line, so it belongs after the callbacks and before commitTo, which moves the lines
 * out.
 */
#include "core/engine/ProtocolRecorder.h"

#include "core/engine/ProtocolList.h"
#include "core/engine/RunObserver.h"
#include "core/zip/ZipItemTable.h"
#include "core/zip/ZipSourceItem.h"

#include <algorithm>

ProtocolRecorder::ProtocolRecorder(RunObserver &observer, const QString &zipPath, bool verify)
    : m_observer(observer), m_zipPath(zipPath), m_verify(verify),
      m_table(std::make_shared<ZipItemTable>())
{}

quint32 ProtocolRecorder::recordOf(const ZipSourceItem &item)
{
    // A record number means something only in the table that issued it, so an item of another
    // table, or one with a negative record, is looked up by its stored bytes instead.
    if (item.table == m_table.get() && item.record >= 0)
        return quint32(item.record);
    const auto found = m_ownRecords.constFind(item.storedBytes);
    if (found != m_ownRecords.cend())
        return *found;
    const auto record = quint32(m_table->append(item));
    m_ownRecords.insert(item.storedBytes, record);
    return record;
}

ProtocolList::FileLine &ProtocolRecorder::entryFor(const ZipSourceItem &item)
{
    const quint32 record = recordOf(item);
    // Grows by half at least, so that rising records do not cause a resize each: with size 100,
    // record 100 gives max(101, 150) = 150. The new elements are 0, which means no line yet.
    if (m_entryOfRecord.size() <= record)
        m_entryOfRecord.resize(qMax<size_t>(size_t(record) + 1, m_entryOfRecord.size() * 3 / 2));
    quint32 &entry = m_entryOfRecord[record];
    if (entry == 0) {
        // The writer names the file it read: the root prefix of the name list followed by the
        // stored name, kept by the table.
        m_entries.push_back(FileLine{record, paNone, vcNotVerified});
        // Taken after the push_back, the size is the index plus one: the first line is noted as 1,
        // which leaves 0 free for none.
        entry = quint32(m_entries.size());
    }
    // The reference points into m_entries and may dangle once another line is appended, so callers
    // use it at once and do not keep it.
    return m_entries[entry - 1];
}

void ProtocolRecorder::addProblem(const QString &sourceFile, quint8 verifyCode,
                                  const QString &reason)
{
    auto entry = std::make_unique<TProtocolEntry>();
    entry->SourceFile = sourceFile;
    entry->ZipFile = m_zipPath;
    // paNone is what makes commitTo count the line as a problem and not as a packed file.
    entry->Action = paNone;
    entry->Verified = verifyCode;
    entry->Problem = reason;
    m_problems.push_back(std::move(entry));
}

void ProtocolRecorder::storeNotification(const ZipSourceItem &item)
{
    if (item.isFolder)
        return; // folder entries get no protocol entry
    m_observer.storedFile(item.storedName);
    FileLine &entry = entryFor(item);
    entry.action = item.hadEntry ? paUpdated : paAdded;
    // vcPending stands until a verification sets a result; commitTo puts the same lines on the
    // verification list.
    entry.verified = m_verify ? vcPending : vcNotVerified;
}

void ProtocolRecorder::sourceFailed(const ZipSourceItem &item, const QString &reason)
{
    FileLine &entry = entryFor(item);
    // A second report of the same file must not raise m_failures again, or onlyFailures would
    // compare wrong numbers. A line just made by entryFor has paNone too, but vcNotVerified, so it
    // passes this test.
    if (entry.action == paNone && entry.verified == vcSourceReadError)
        return; // reported before
    entry.action = paNone;
    entry.verified = vcSourceReadError;
    m_entryProblems.insert(entry.record, reason);
    ++m_failures;
}

void ProtocolRecorder::sourceChanged(const ZipSourceItem &item)
{
    // The entry holds the data as it was read, which is not the file as it is now: the
    // archive does not hold this file, whether or not the run verifies.
    FileLine &entry = entryFor(item);
    // The action is left alone: a file already noted as stored still counts as packed in commitTo,
    // but also as a problem, and is not verified.
    entry.verified = vcMismatch;
    m_entryProblems.insert(entry.record, QStringLiteral("Datei hat sich beim Packen geändert"));
}

void ProtocolRecorder::storedAgain(const ZipSourceItem &item)
{
    // Only the count is kept here, with no second line in m_entries; commitTo multiplies the line
    // by it.
    if (!item.isFolder) // folder entries get no protocol entry
        ++m_repeats[recordOf(item)];
}

void ProtocolRecorder::upToDate(const ZipSourceItem &item)
{
    if (item.isFolder)
        return;
    const quint32 record = recordOf(item);
    if (m_upToDateOnce.size() <= record)
        m_upToDateOnce.resize(qMax<size_t>(size_t(record) + 1, m_upToDateOnce.size() * 3 / 2));
    // The bit holds the first time and the hash just the surplus, so the usual file costs no hash
    // node. Three calls for one record leave the bit set, 2 in m_upToDateMore and 3 added to
    // m_upToDateCount.
    if (m_upToDateOnce[record])
        ++m_upToDateMore[record];
    else
        m_upToDateOnce[record] = true;
    ++m_upToDateCount;
}

int ProtocolRecorder::takeUpToDate(quint32 record)
{
    if (m_upToDateOnce.size() <= record || !m_upToDateOnce[record])
        return 0;
    m_upToDateOnce[record] = false;
    // take() gives 0 for a record without a surplus, so a file found once yields 1 and one found
    // three times 1 + 2 = 3. The total drops by the same number, which lets the caller book these
    // files elsewhere.
    const int times = 1 + m_upToDateMore.take(record);
    m_upToDateCount -= times;
    return times;
}

void ProtocolRecorder::itemRefused(const ZipSourceItem &item, const QString &reason)
{
    addProblem(item.sourcePath, vcSourceReadError, reason);
    // The refused file has no line in m_entries, so it is counted here for checkAccount.
    ++m_problemItems;
}

void ProtocolRecorder::entryReplaced(const ZipSourceItem &replaced)
{
    // The replaced file was matched once, and once more for every repeat (or found up to date
    // as often): the archive holds none of them now, so each is a line of its own.
    const quint32 record = recordOf(replaced);
    const int upToDate = takeUpToDate(record);
    // Taking the counts out keeps them from being counted twice, since they go to m_problemItems
    // below. A file with two repeats gives 1 + 2 = 3 problem lines.
    const int times = upToDate > 0 ? upToDate : 1 + m_repeats.take(record);
    for (int i = 0; i < times; ++i)
        addProblem(replaced.sourcePath, vcNotFound,
                   QStringLiteral("durch gleichnamige Datei ersetzt: %1").arg(replaced.storedName));
    m_problemItems += times;
}

void ProtocolRecorder::linkSkipped()
{
    ++m_skippedLinks;
}

void ProtocolRecorder::nothingFound()
{
    // The message stands in the source file column, as there is no file to name. m_problemItems
    // stays as it is, so an account of 0 matched files still balances.
    addProblem(QStringLiteral("Keine Datei gefunden: das Zip-Archiv bleibt unverändert"),
               vcNotFound, QStringLiteral("Die Quellen enthalten keine Datei"));
}

bool ProtocolRecorder::checkAccount(qint64 matchedFiles)
{
    // Failed files have a line in m_entries as well and are covered by its size. Example: 5 lines,
    // 1 refused file, 2 repeats and 3 up-to-date files account for 11 matched files.
    qint64 accounted = qint64(m_entries.size()) + m_problemItems;
    for (const int repeats : std::as_const(m_repeats))
        accounted += repeats;
    accounted += m_upToDateCount;
    if (accounted == matchedFiles)
        return true;
    const QString text = QStringLiteral("Gefundene Dateien: %1, gesichert oder gemeldet: %2")
                             .arg(matchedFiles)
                             .arg(accounted);
    addProblem(text, vcNotFound, text);
    return false;
}

void ProtocolRecorder::sourceProblem(const QByteArray &nativePath, const QString &reason)
{
    // Not counted in m_problemItems, so checkAccount does not take this line for a matched file.
    addProblem(QString::fromUtf8(nativePath), vcSourceReadError, reason);
}

void ProtocolRecorder::progress(qint64 done, qint64 total)
{
    m_observer.writeProgress(done, total);
}

bool ProtocolRecorder::isCancelRequested()
{
    return m_observer.isCancelRequested();
}

bool ProtocolRecorder::onlyFailures() const
{
    if (m_entries.empty())
        return m_problemItems > 0; // every file refused before it could be written
    // m_failures counts lines, not reports, so 3 failures among 3 lines mean that nothing was
    // stored.
    return m_failures > 0 && m_failures == qsizetype(m_entries.size());
}

bool ProtocolRecorder::hasProblems() const
{
    // A file that changed while it was read is no failure and shows up only in m_entryProblems.
    // Ask before commitTo, which empties both containers.
    return m_failures > 0 || !m_problems.empty() || !m_entryProblems.isEmpty();
}

void ProtocolRecorder::commitTo(ProtocolList &protocol,
                                std::vector<ProtocolList::RowId> &verificationList)
{
    // Failed files and problem lines count as problems; the others are verified if asked.
    const auto count = [&](quint8 action, bool hasProblem) {
        // A line can count as packed and as a problem at once, namely a stored file with a reason
        // against it.
        if (action != paNone)
            ++protocol.PackedFiles;
        if (action == paNone || hasProblem) {
            ++protocol.Problems;
            protocol.ProblemFlag = true;
            return false;
        }
        return m_verify;
    };
    std::vector<FileLine> files;
    std::vector<bool> toVerify;
    files.reserve(m_entries.size());
    toVerify.reserve(m_entries.size());
    for (const FileLine &entry : m_entries) {
        // A failed file gets one line however often it was matched. A stored one with 2 repeats
        // gets three equal lines, each counted and each verified if the run verifies.
        const int repeats = entry.action == paNone ? 0 : m_repeats.value(entry.record);
        const bool verify = count(entry.action, m_entryProblems.contains(entry.record));
        for (int line = 0; line <= repeats; ++line) {
            if (line > 0)
                count(entry.action, m_entryProblems.contains(entry.record));
            files.push_back(entry);
            toVerify.push_back(verify);
        }
    }
    for (const auto &problem : m_problems)
        count(problem->Action, !problem->Problem.isEmpty());
    protocol.SkippedLinks += m_skippedLinks;
    // Reset so that a further commit does not add the same links again.
    m_skippedLinks = 0;
    std::vector<ProtocolList::RowId> ids;
    ids.reserve(files.size());
    // The ids come back in the order of files, so index i means the same line in ids and toVerify.
    // The table is shared with the protocol, as the rows refer to its records.
    protocol.insertFiles(m_table, m_zipPath, files, m_entryProblems, std::move(m_problems), &ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (toVerify[i])
            verificationList.push_back(ids[i]);
    }
    m_entries = {};
    m_entryOfRecord = {};
    m_problems.clear();
    m_entryProblems.clear();
    m_ownRecords.clear();
    m_repeats.clear();
    m_upToDateOnce = {};
    m_upToDateMore.clear();
    m_upToDateCount = 0;
    // The protocol keeps the table; a further write starts a table of its own.
    m_table = std::make_shared<ZipItemTable>();
}
