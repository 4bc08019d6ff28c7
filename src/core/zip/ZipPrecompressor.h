#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Deflates the smaller files of an archive write in worker threads, ahead of libzip and in the
// order in which libzip will write them, so that level 9 uses every core while libzip itself
// compresses on one. libzip then copies the finished data as it is. The workers stay within a
// window of bytes ahead of the writer, so memory stays bounded however large the run is.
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
    };

    // Files up to this size are compressed ahead; larger ones stream through libzip.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    // For zip level 9 the whole-buffer compressor's level is chosen per file by how well its
    // first SampleBytes compress at level 1. Text-like data (sample ratio below
    // TextLikeRatioPercent) gets level 9: the near-optimal levels above cost it twice the time
    // for 3% less. Other data that compresses gets level 10, which makes it about 3% smaller
    // for a little more time. Data that does not compress gets level 1: nothing to gain.
    static constexpr int TextLikeLevel = 9;
    static constexpr int MixedLevel = 10;
    static constexpr int IncompressibleLevel = 1;
    static constexpr qint64 SampleBytes = 64 * 1024;
    static constexpr int TextLikeRatioPercent = 60;
    static constexpr int IncompressibleRatioPercent = 97;

    // level: the zip level 1..9.
    explicit ZipPrecompressor(int level);
    ~ZipPrecompressor();
    ZipPrecompressor(const ZipPrecompressor &) = delete;
    ZipPrecompressor &operator=(const ZipPrecompressor &) = delete;

    // Before the first plan(): how many files will be planned.
    void reserve(qsizetype count) { m_jobs.reserve(size_t(count)); }
    // Before start(): plans a file in write order and returns its ticket.
    int plan(const QByteArray &nativePath, qint64 size);
    void start();
    // Waits for the ticket's result and hands it over. Asks cancelRequested() while it waits;
    // false when a cancel was requested.
    bool take(int ticket, const std::function<bool()> &cancelRequested, Result *result);

private:
    struct Job
    {
        QByteArray path;
        qint64 size = 0;
        Result result;
    };

    // What one worker keeps from file to file: buffers that only grow, and its compressor.
    struct WorkerState;

    void work();
    Result compress(const QByteArray &path, WorkerState &state) const;

    int deflateLevelFor(WorkerState &state, qint64 length) const;

    const int m_level;
    std::vector<Job> m_jobs;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_nextJob = 0;
    qint64 m_bytesAhead = 0;
    std::atomic<bool> m_stopping = false; // also read by workers while they compress
};
