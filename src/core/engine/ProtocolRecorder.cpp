#include "core/engine/ProtocolRecorder.h"

#include "core/engine/RunObserver.h"
#include "core/engine/TProtocolList.h"

ProtocolRecorder::ProtocolRecorder(RunObserver &observer, const QString &zipPath, bool verify,
                                   QSet<QString> existingNames)
    : m_observer(observer), m_zipPath(zipPath), m_verify(verify),
      m_existingNames(std::move(existingNames))
{}

TProtocolEntry &ProtocolRecorder::entryFor(const QString &storedName, const QString &sourcePath)
{
    const auto found = m_byStoredName.constFind(storedName);
    if (found != m_byStoredName.cend())
        return *m_entries[*found];
    auto entry = std::make_unique<TProtocolEntry>();
    // The writer names the file it read; it is the root prefix of the name list followed by
    // the stored name, told here directly because the archive is written after all lists.
    entry->SourceFile = sourcePath;
    entry->ZipFile = m_zipPath;
    entry->StoredName = storedName;
    m_byStoredName.insert(storedName, m_entries.size());
    m_entries.push_back(std::move(entry));
    return *m_entries.back();
}

void ProtocolRecorder::storeNotification(const QString &storedName, const QString &sourcePath)
{
    if (storedName.endsWith(QLatin1Char('/')))
        return; // folder entries get no protocol entry
    m_observer.storedFile(storedName);
    TProtocolEntry &entry = entryFor(storedName, sourcePath);
    entry.Action = m_existingNames.contains(storedName) ? paUpdated : paAdded;
    entry.Verified = m_verify ? vcPending : vcNotVerified;
}

void ProtocolRecorder::sourceFailed(const QString &storedName, const QString &sourcePath,
                                    const QString &)
{
    TProtocolEntry &entry = entryFor(storedName, sourcePath);
    if (entry.Action == paNone && entry.Verified == vcSourceReadError)
        return; // reported before
    entry.Action = paNone;
    entry.Verified = vcSourceReadError;
    ++m_failures;
}

void ProtocolRecorder::sourceChanged(const QString &, const QString &)
{
    // The entry holds the data as read; a verification shows the difference as "FEHLER!".
}

void ProtocolRecorder::storedAgain(const QString &storedName, const QString &)
{
    ++m_repeats[storedName];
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
    return m_failures > 0 && m_failures == qsizetype(m_entries.size());
}

void ProtocolRecorder::commitTo(TProtocolList &protocol,
                                std::vector<TProtocolEntry *> &verificationList)
{
    std::vector<std::unique_ptr<TProtocolEntry>> entries;
    entries.reserve(m_entries.size());
    const auto take = [&](std::unique_ptr<TProtocolEntry> entry) {
        if (entry->Action == paNone) {
            ++protocol.Problems;
            protocol.ProblemFlag = true;
        } else {
            ++protocol.PackedFiles;
            if (m_verify)
                verificationList.push_back(entry.get());
        }
        entries.push_back(std::move(entry));
    };
    for (auto &entry : m_entries) {
        const int repeats = entry->Action == paNone ? 0 : m_repeats.value(entry->StoredName);
        const TProtocolEntry copy = *entry;
        take(std::move(entry));
        for (int repeat = 0; repeat < repeats; ++repeat)
            take(std::make_unique<TProtocolEntry>(copy));
    }
    m_entries.clear();
    m_byStoredName.clear();
    m_repeats.clear();
    protocol.InsertAll(std::move(entries));
}
