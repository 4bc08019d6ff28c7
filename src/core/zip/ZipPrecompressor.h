#pragma once

#include "core/util/FileDescriptor.h"
#include "core/zip/ZipByteArena.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Deflates the files of an archive write in worker threads, ahead of libzip and in the order in
// which libzip will write them, so that level 9 uses every core. libzip then copies the finished
// data as it is. Smaller files are deflated whole; larger ones in blocks, read in turn and
// deflated side by side, which join into one deflate stream (ZipBlockStream). The workers stay
// within one window of bytes ahead of the writer for both kinds, so memory stays bounded however
// large the run and its files are.
class ZipPrecompressor
{
public:
    struct Result
    {
        enum class State
        {
            Pending,
            Ready,
            Failed,
            TooLarge
        };
        State state = State::Pending;
        QByteArray deflated;
        quint32 crc = 0;
        qint64 size = 0;
        QString reason; // why the file could not be read
        // A block of a large file: the file ends with this block (it may have shrunk), so the
        // stream ends here and later blocks of the file hold nothing.
        bool endOfFile = false;
        // The last planned block of a file that has grown since it was listed: the file, open
        // still, for the rest beyond the planned size.
        FileDescriptor grownFile;
    };

    // Files up to this size are deflated whole; larger ones in blocks.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    // Large enough that zlib's setup and the flush at its end cost nothing, small enough that
    // a file's first blocks are ready soon and the window holds many.
    static constexpr qint64 BlockSize = 1024 * 1024;
    // The compressor's level for a file deflated whole, decided without compressing: the job's
    // zip level 1..8 as it is; zip level 9 is level 9 for every file, raised to
    // MixedLevel where that was measured to save at least 1 MB of archive per extra CPU second
    // (libdeflate over generated documents and small files):
    // - files up to SmallFileBytes: level 9. Level 10 costs small files 2 to 4 times the CPU for
    //   0.8% (text) to 1.4% (binary records) less: 0.1 to 0.7 MB per CPU second.
    // - larger files whose first SampleBytes have a byte entropy in [MixedEntropyFrom,
    //   MixedEntropyBelow) bits, binary records and the like: level 10, 2 to 4% smaller for
    //   little more CPU than level 9 already takes on them (1.1 MB per CPU second up to 16 KiB,
    //   1.7 MB up to 64 KiB, 6 MB beyond).
    // - text (lower entropy): level 9; level 10 saves 1 to 3% at 0.2 to 0.3 MB per CPU second.
    // - evenly spread bytes (compressed media): level 9, which costs libdeflate about what
    //   level 1 costs on such data and still finds repeats where there are some.
    static constexpr int MixedLevel = 10;
    static constexpr qint64 SmallFileBytes = 4096;
    static constexpr qint64 SampleBytes = 64 * 1024;
    static constexpr double MixedEntropyFrom = 6.0;
    static constexpr double MixedEntropyBelow = 7.5;
    // Parts of a large file's blocks that do not compress below this share are stored.
    static constexpr int IncompressibleRatioPercent = 97;
    static int deflateLevelFor(int zipLevel, const char *data, qint64 length);

    // level: the zip level 1..9.
    explicit ZipPrecompressor(int level);
    ~ZipPrecompressor();
    ZipPrecompressor(const ZipPrecompressor &) = delete;
    ZipPrecompressor &operator=(const ZipPrecompressor &) = delete;

    // Before the first plan(): how many files will be planned.
    void reserve(qsizetype) {}
    // Before start(): plans a file in write order and returns its ticket.
    int plan(QByteArrayView nativePath, qint64 size);
    // The same for a path whose bytes stay where they are until the precompressor is gone (an
    // item table's): they are not copied.
    int planKept(QByteArrayView nativePath, qint64 size);
    // Before start(): plans a large file in blocks and returns the first block's ticket; the
    // others follow it, blockCount(size) tickets in all.
    int planBlocks(const QByteArray &nativePath, qint64 size);
    static int blockCount(qint64 size) { return int((size + BlockSize - 1) / BlockSize); }
    // Tickets a file of this size takes: one deflated whole, or one per block.
    static int ticketCount(qint64 size) { return size <= MaxFileSize ? 1 : blockCount(size); }

    // The next file in write order, for startPlanned(); its path stays where it is until the
    // precompressor is gone.
    struct PlannedFile
    {
        QByteArrayView nativePath;
        qint64 size = 0;
    };
    using Planner = std::function<bool(PlannedFile *next)>;
    // In place of plan() and start(): the files come from next as the workers get to them, so
    // that a run of a million files keeps no more jobs than the window holds. The tickets are
    // the ones plan() and planBlocks() would give in that order (ticketCount() per file).
    void startPlanned(Planner next);
    // Why a listed file cannot be read: something else stands under its name now.
    static QString noLongerAFileText();
    void start();
    // Waits for the ticket's result and hands it over. Asks cancelRequested() while it waits;
    // false when a cancel was requested.
    bool take(int ticket, const std::function<bool()> &cancelRequested, Result *result);

private:
    // A file deflated in blocks: read by one worker at a time, block after block.
    struct LargeFile;

    // One per planned file of a run, so kept small: results exist only from the moment a worker
    // has one until the writer takes it (m_results), large files only while their blocks are
    // being read (m_largeFiles).
    struct Job
    {
        const char *path = nullptr; // a whole file's, not NUL-terminated
        qint64 size = 0;            // bytes to read: the file's or the block's
        qint32 pathLength = 0;      // a block: its file's index in m_largeFiles
        qint32 block = -1;          // -1: a whole file
        bool taken = false;
    };

    // What one worker keeps from file to file: buffers that only grow, and its compressors.
    struct WorkerState;

    void work();
    Job &jobAt(qint64 ticket) { return m_jobs[size_t(ticket - m_firstJob)]; }
    qint64 jobsEnd() const { return m_firstJob + qint64(m_jobs.size()); }
    // Under the lock: true when the next job is planned, asking the planner when there is one.
    bool nextJobPlanned();
    void startWorkers();
    Result compress(QByteArrayView path, WorkerState &state) const;
    Result compressBlock(LargeFile &file, int block, WorkerState &state) const;
    Result readBlock(LargeFile &file, int block, WorkerState &state) const;

    const int m_level;
    // The paths given to plan(), side by side; longer ones than a chunk of the arena alone.
    ZipByteArena m_paths;
    std::vector<QByteArray> m_longPaths;
    // The jobs from m_firstJob on: all of them with plan(), those not yet taken with a planner.
    std::deque<Job> m_jobs;
    qint64 m_firstJob = 0;
    Planner m_planner;
    std::unordered_map<int, Result> m_results;
    std::vector<std::shared_ptr<LargeFile>> m_largeFiles;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_nextJob = 0;
    qint64 m_bytesAhead = 0;
    std::atomic<bool> m_stopping = false; // also read by workers while they compress
};
