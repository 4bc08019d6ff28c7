#include "core/engine/ProtocolRecorder.h"

#include "core/engine/ProtocolList.h"
#include "core/engine/RunObserver.h"
#include "core/zip/ZipSourceItem.h"

#include <algorithm>

ProtocolRecorder::ProtocolRecorder(RunObserver &observer, const QString &zipPath, bool verify)
    : m_observer(observer), m_zipPath(zipPath), m_verify(verify)
{}

TProtocolEntry &ProtocolRecorder::entryFor(const ZipSourceItem &item)
{
    const auto found = m_byStoredName.constFind(item.storedBytes);
    if (found != m_byStoredName.cend())
        return *m_entries[*found];
    auto entry = std::make_unique<TProtocolEntry>();
    // The writer names the file it read; it is the root prefix of the name list followed by
    // the stored name, told here directly because the archive is written after all lists.
    entry->SourceFile = item.sourcePath;
    entry->ZipFile = m_zipPath;
    entry->storedName = item.storedName;
    entry->NativeSourceFile = item.nativePath;
    entry->StoredNameBytes = item.storedBytes;
    m_byStoredName.insert(item.storedBytes, m_entries.size());
    m_entries.push_back(std::move(entry));
    return *m_entries.back();
}

void ProtocolRecorder::addProblem(const QString &sourceFile, quint8 verifyCode,
                                  const QString &reason)
{
    auto entry = std::make_unique<TProtocolEntry>();
    entry->SourceFile = sourceFile;
    entry->ZipFile = m_zipPath;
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
    TProtocolEntry &entry = entryFor(item);
    entry.Action = item.hadEntry ? paUpdated : paAdded;
    entry.Verified = m_verify ? vcPending : vcNotVerified;
}

void ProtocolRecorder::sourceFailed(const ZipSourceItem &item, const QString &reason)
{
    TProtocolEntry &entry = entryFor(item);
    if (entry.Action == paNone && entry.Verified == vcSourceReadError)
        return; // reported before
    entry.Action = paNone;
    entry.Verified = vcSourceReadError;
    entry.Problem = reason;
    ++m_failures;
}

void ProtocolRecorder::sourceChanged(const ZipSourceItem &item)
{
    // The entry holds the data as it was read, which is not the file as it is now: the
    // archive does not hold this file, whether or not the run verifies.
    TProtocolEntry &entry = entryFor(item);
    entry.Verified = vcMismatch;
    entry.Problem = QStringLiteral("Datei hat sich beim Packen geändert");
}

void ProtocolRecorder::storedAgain(const ZipSourceItem &item)
{
    if (!item.isFolder) // folder entries get no protocol entry
        ++m_repeats[item.storedBytes];
}

void ProtocolRecorder::upToDate(const ZipSourceItem &item)
{
    if (!item.isFolder)
        ++m_upToDate[item.storedBytes];
}

void ProtocolRecorder::itemRefused(const ZipSourceItem &item, const QString &reason)
{
    addProblem(item.sourcePath, vcSourceReadError, reason);
    ++m_problemItems;
}

void ProtocolRecorder::entryReplaced(const ZipSourceItem &replaced)
{
    // The replaced file was matched once, and once more for every repeat (or found up to date
    // as often): the archive holds none of them now, so each is a line of its own.
    const int upToDate = m_upToDate.take(replaced.storedBytes);
    const int times = upToDate > 0 ? upToDate : 1 + m_repeats.take(replaced.storedBytes);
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
    addProblem(QStringLiteral("Keine Datei gefunden: das Zip-Archiv bleibt unverändert"),
               vcNotFound, QStringLiteral("Die Quellen enthalten keine Datei"));
}

bool ProtocolRecorder::checkAccount(qint64 matchedFiles)
{
    qint64 accounted = qint64(m_entries.size()) + m_problemItems;
    for (const int repeats : std::as_const(m_repeats))
        accounted += repeats;
    for (const int upToDate : std::as_const(m_upToDate))
        accounted += upToDate;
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
    return m_failures > 0 && m_failures == qsizetype(m_entries.size());
}

bool ProtocolRecorder::hasProblems() const
{
    return m_failures > 0 || !m_problems.empty() ||
           std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [](const auto &entry) { return !entry->Problem.isEmpty(); });
}

void ProtocolRecorder::commitTo(ProtocolList &protocol,
                                std::vector<TProtocolEntry *> &verificationList)
{
    std::vector<std::unique_ptr<TProtocolEntry>> entries;
    entries.reserve(m_entries.size());
    const auto take = [&](std::unique_ptr<TProtocolEntry> entry) {
        if (entry->Action != paNone)
            ++protocol.PackedFiles;
        if (entry->Action == paNone || !entry->Problem.isEmpty()) {
            ++protocol.Problems;
            protocol.ProblemFlag = true;
        } else if (m_verify) {
            verificationList.push_back(entry.get());
        }
        entries.push_back(std::move(entry));
    };
    for (auto &entry : m_entries) {
        const int repeats = entry->Action == paNone ? 0 : m_repeats.value(entry->StoredNameBytes);
        const TProtocolEntry copy = *entry;
        take(std::move(entry));
        for (int repeat = 0; repeat < repeats; ++repeat)
            take(std::make_unique<TProtocolEntry>(copy));
    }
    for (auto &problem : m_problems)
        take(std::move(problem));
    protocol.SkippedLinks += m_skippedLinks;
    m_skippedLinks = 0;
    m_entries.clear();
    m_problems.clear();
    m_byStoredName.clear();
    m_repeats.clear();
    m_upToDate.clear();
    protocol.insertAll(std::move(entries));
}
