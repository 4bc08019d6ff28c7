#include "core/engine/Verification.h"

#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTexts.h"
#include "core/engine/RunObserver.h"
#include "core/util/FileDescriptor.h"
#include "core/util/PosixIo.h"
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipEntryReader.h"

#include <QFile>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// More threads than this gain little on the disks backups are written to.
constexpr int MaxWorkers = 4;

// One file to check. The main thread fills it in; then exactly one worker writes the result and
// marks it done, after which only the main thread reads it again.
struct VerifyTask
{
    qsizetype index = -1; // of the entry in the archive
    quint64 size = 0;     // of the entry's data
    const CentralRecord *record = nullptr;
    quint64 dataLimit = 0; // first byte behind the room of the entry's data
    QByteArray sourcePath;
    VerifyCode code = vcPending;
    bool entryRead = false; // the entry was read to its end with a matching CRC
    // Pending, Done, or Awaited while the main thread sleeps on it: a worker wakes the main
    // thread only then, as a wake-up is a system call.
    std::atomic<int> state{Pending};

    static constexpr int Pending = 0;
    static constexpr int Done = 1;
    static constexpr int Awaited = 2;

    void finish()
    {
        if (state.exchange(Done, std::memory_order_acq_rel) == Awaited)
            state.notify_one();
    }
    void awaitDone()
    {
        int expected = Pending;
        if (state.compare_exchange_strong(expected, Awaited, std::memory_order_acq_rel))
            while (state.load(std::memory_order_acquire) == Awaited)
                state.wait(Awaited, std::memory_order_acquire);
    }
};

// Hides the status window, also when an exception passes.
class StatusWindowScope
{
public:
    explicit StatusWindowScope(RunObserver &observer) : m_observer(observer) {}
    ~StatusWindowScope() { m_observer.statusHide(); }
    StatusWindowScope(const StatusWindowScope &) = delete;
    StatusWindowScope &operator=(const StatusWindowScope &) = delete;

private:
    RunObserver &m_observer;
};

// A worker's means to compare entries with their sources: its own entry reader and buffers,
// and the folder of the last source it opened.
class EntryComparer
{
public:
    explicit EntryComparer(int archiveFd)
        : m_reader(archiveFd), m_entryBuffer(std::make_unique<char[]>(Verification::BufferSize)),
          m_sourceBuffer(std::make_unique<char[]>(Verification::BufferSize + 1))
    {}

    void check(VerifyTask &task);

private:
    FileDescriptor openSource(const QByteArray &path);

    ZipEntryReader m_reader;
    std::unique_ptr<char[]> m_entryBuffer;
    std::unique_ptr<char[]> m_sourceBuffer;
    QByteArray m_folderPath;
    FileDescriptor m_folder;
};

// Opens a source file relative to its folder, which stays open for the files after it: the
// files of a run come folder by folder, and walking the whole path for each file costs more
// than reading a small one. Opened without blocking, so that a FIFO that took a file's place
// cannot stop the verification.
FileDescriptor EntryComparer::openSource(const QByteArray &path)
{
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    const qsizetype cut = path.lastIndexOf('/');
    if (cut <= 0)
        return FileDescriptor(::open(path.constData(), flags));
    const QByteArrayView folder(path.constData(), cut);
    if (!m_folder.isValid() || folder != m_folderPath) {
        m_folderPath = folder.toByteArray();
        m_folder =
            FileDescriptor(::open(m_folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!m_folder.isValid())
        return {};
    return FileDescriptor(::openat(m_folder.get(), path.constData() + cut + 1, flags));
}

// The entry's data decides first: an entry that cannot be read is an archive problem whatever
// the source holds, so the entry is read to its end even when the source already differs.
// The source is read alongside in the same pieces, its last piece one byte longer, so that a
// source that goes on shows as longer without a status call for its size.
void EntryComparer::check(VerifyTask &task)
{
    task.code = vcExtractError;
    if (!m_reader.openEntry(*task.record, task.dataLimit))
        return;
    const FileDescriptor source = openSource(task.sourcePath);
    bool sourceReadable = source.isValid();
    bool same = sourceReadable;
    quint64 total = 0;
    for (;;) {
        const qint64 count = m_reader.read(m_entryBuffer.get(), Verification::BufferSize);
        if (count < 0)
            return;
        // Never more than the entry declares: a lying header must not keep the thread busy.
        if (quint64(count) > task.size - total)
            return;
        total += quint64(count);
        // An empty entry has no piece: its source must end at once.
        if (same && (count > 0 || task.size == 0)) {
            const qint64 wanted = count + (total == task.size ? 1 : 0);
            const qint64 sourceCount = readFully(source.get(), m_sourceBuffer.get(), wanted);
            sourceReadable = sourceCount >= 0;
            same = sourceCount == count &&
                   std::memcmp(m_entryBuffer.get(), m_sourceBuffer.get(), size_t(count)) == 0;
        }
        if (count == 0)
            break;
    }
    if (total != task.size)
        return;
    task.entryRead = true;
    // A FIFO or device that took the file's place is no source that could be read.
    struct stat status
    {
    };
    if (sourceReadable && !same &&
        (::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)))
        sourceReadable = false;
    task.code = !sourceReadable ? vcSourceReadError : same ? vcOk : vcMismatch;
}

// Threads that take the open tasks one at a time, in order, until none is left. Destroying the
// pool stops and joins them, so that an exception on the main thread never leaves a thread
// working on tasks that are gone.
class VerifyWorkers
{
public:
    VerifyWorkers(int archiveFd, std::vector<VerifyTask> &tasks, std::vector<size_t> open)
        : m_archiveFd(archiveFd), m_tasks(tasks), m_open(std::move(open))
    {
        const size_t count = std::min<size_t>(
            m_open.size(), size_t(std::clamp(QThread::idealThreadCount(), 1, MaxWorkers)));
        try {
            for (size_t i = 0; i < count; ++i)
                m_threads.emplace_back([this] { work(); });
        } catch (...) {
            // No thread to be had: the tasks are done here and now, so that none is left open.
        }
        if (m_threads.empty())
            work();
    }
    ~VerifyWorkers()
    {
        m_stop.store(true);
        for (std::thread &thread : m_threads)
            thread.join();
    }
    VerifyWorkers(const VerifyWorkers &) = delete;
    VerifyWorkers &operator=(const VerifyWorkers &) = delete;

private:
    void work() noexcept
    {
        std::unique_ptr<EntryComparer> comparer;
        try {
            if (m_archiveFd >= 0)
                comparer = std::make_unique<EntryComparer>(m_archiveFd);
        } catch (...) {
            // Without a comparer every task this thread takes is unreadable from the archive.
        }
        for (size_t next = 0; !m_stop.load(std::memory_order_relaxed) &&
                              (next = m_next.fetch_add(1)) < m_open.size();) {
            VerifyTask &task = m_tasks[m_open[next]];
            try {
                if (comparer)
                    comparer->check(task);
            } catch (...) {
                task.code = vcExtractError;
                task.entryRead = false;
            }
            task.finish();
        }
    }

    const int m_archiveFd; // shared: the workers only pread from it
    std::vector<VerifyTask> &m_tasks;
    const std::vector<size_t> m_open;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void markAll(ProtocolList &protocol, const std::vector<ProtocolList::RowId> &entries,
             VerifyCode code)
{
    for (const ProtocolList::RowId id : entries)
        protocol.setVerified(id, code);
}

} // namespace

Verification::Verification(RunObserver &observer, ProtocolList &protocol)
    : m_observer(observer), m_protocol(protocol)
{}

void Verification::verifyArchive(const QString &zipPath,
                                 const std::vector<ProtocolList::RowId> &entries)
{
    if (entries.empty())
        return;
    StatusWindowScope statusWindow(m_observer);
    m_observer.statusShow(verifyingArchiveText());
    m_observer.lineStart(int(entries.size()));

    // The central directory is all the verification needs of the listing: where each entry
    // lies and what it is. Names are looked up by their bytes as stored.
    QFile archive(zipPath);
    ZipCentralDirectory directory;
    if (!archive.open(QIODevice::ReadOnly) || !directory.read(archive) ||
        directory.hasOverlappingEntries()) {
        // The archive as a whole is unreadable: no file could be checked, and each one is a
        // problem, though not among the verified files.
        markAll(m_protocol, entries, vcArchiveError);
        m_protocol.Problems += int(entries.size());
        m_protocol.ProblemFlag = true;
        return;
    }
    const std::vector<CentralRecord> &records = directory.records();
    // Keys that point into the directory, which outlives the table.
    QHash<QByteArray, qsizetype> indexByName;
    indexByName.reserve(qsizetype(records.size()));
    for (size_t i = records.size(); i-- > 0;) // backwards: the first of two equal names wins
        indexByName.insert(directory.rawName(records[i]), qsizetype(i));

    std::vector<VerifyTask> tasks(entries.size());
    std::vector<size_t> open;
    open.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const ProtocolLine line = m_protocol.line(entries[i]);
        const TProtocolEntry &entry = *line;
        VerifyTask &task = tasks[i];
        // The entry is looked up by the name it was stored under: a lookup by the source path
        // could meet another entry whose stored path also ends that path. A name that is not
        // valid UTF-8 is known to the archive only by its bytes.
        task.index = indexByName.value(entry.StoredNameBytes.isEmpty() ? entry.storedName.toUtf8()
                                                                       : entry.StoredNameBytes,
                                       -1);
        if (task.index < 0) {
            task.code = vcNotFound;
            task.state.store(VerifyTask::Done, std::memory_order_relaxed);
            continue;
        }
        const CentralRecord &record = records[size_t(task.index)];
        // Neither a folder nor a link is ever a file's content, and the engine writes no
        // encrypted entries: no password is asked for.
        if (directory.isFolder(record) || record.isLink() || record.isEncrypted()) {
            task.code = vcExtractError;
            task.state.store(VerifyTask::Done, std::memory_order_relaxed);
            continue;
        }
        task.size = record.size;
        task.record = &record;
        task.dataLimit = directory.dataLimit(task.index);
        // By its bytes: a source name that is not UTF-8 is opened under exactly those bytes.
        task.sourcePath = entry.NativeSourceFile.isEmpty() ? QFile::encodeName(entry.SourceFile)
                                                           : entry.NativeSourceFile;
        open.push_back(i);
    }

    VerifyWorkers workers(archive.handle(), tasks, std::move(open));
    for (size_t i = 0; i < entries.size(); ++i) {
        VerifyTask &task = tasks[i];
        task.awaitDone();
        if (task.entryRead) {
            m_observer.statusText(verifyingFileText(m_protocol.line(entries[i])->storedName));
            m_observer.lineStep();
            ++m_protocol.VerifiedFiles;
        }
        m_protocol.setVerified(entries[i], task.code);
        if (task.code != vcOk) {
            ++m_protocol.Problems;
            // Only a file that was counted as verified counts among the verified problems.
            if (task.entryRead)
                ++m_protocol.VerifiedProblems;
            m_protocol.ProblemFlag = true;
        }
    }
}
