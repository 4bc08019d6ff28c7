#include "core/zip/ZipPrecompressor.h"

#include "core/util/FileDescriptor.h"
#include "core/util/SystemErrorText.h"

#include <QThread>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Input bytes the workers may hold compressed ahead of the writer: room for two of the largest
// files at once, and with many small files (where the writer is the slower side and the window
// stays full) a small share of the run's memory.
constexpr qint64 WindowBytes = 2 * ZipPrecompressor::MaxFileSize;

struct CompressorDeleter
{
    void operator()(libdeflate_compressor *compressor) const
    {
        libdeflate_free_compressor(compressor);
    }
};

// Reads the file into buffer, which is sized for the length fstat reported and grows only when
// the file grew meanwhile; one byte more than the limit tells a file grown past it.
bool readWhole(int fd, qint64 expected, qint64 limit, QByteArray &buffer, qint64 *length,
               int *error)
{
    constexpr qint64 MinimumGrowth = 64 * 1024;
    const qint64 wanted = qMin(expected, limit) + 1;
    if (buffer.size() < wanted)
        buffer.resize(wanted);
    qint64 done = 0;
    for (;;) {
        if (done == buffer.size()) {
            if (done > limit)
                break;
            buffer.resize(qMin(limit + 1, qMax(done * 2, done + MinimumGrowth)));
        }
        const ssize_t n = ::read(fd, buffer.data() + done, size_t(buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    *length = done;
    return true;
}

} // namespace

struct ZipPrecompressor::WorkerState
{
    QByteArray input;
    QByteArray output;
    // By level, made when first needed.
    std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, 13> compressors;

    libdeflate_compressor *compressor(int level)
    {
        auto &made = compressors[size_t(level)];
        if (!made)
            made.reset(libdeflate_alloc_compressor(level));
        return made.get();
    }
};

ZipPrecompressor::ZipPrecompressor(int level) : m_level(qBound(1, level, 9)) {}

ZipPrecompressor::~ZipPrecompressor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

int ZipPrecompressor::plan(const QByteArray &nativePath, qint64 size)
{
    m_jobs.push_back(Job{nativePath, size, {}});
    return int(m_jobs.size() - 1);
}

void ZipPrecompressor::start()
{
    const int count = qBound(1, QThread::idealThreadCount(), 8);
    if (m_jobs.empty())
        return;
    for (int i = 0; i < count; ++i)
        m_workers.emplace_back([this] { work(); });
}

void ZipPrecompressor::work()
{
    WorkerState state;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_stopping ||
                   (m_nextJob < m_jobs.size() &&
                    (m_bytesAhead == 0 || m_bytesAhead + m_jobs[m_nextJob].size <= WindowBytes));
        });
        if (m_stopping || m_nextJob >= m_jobs.size())
            return;
        Job &job = m_jobs[m_nextJob++];
        m_bytesAhead += job.size;
        const QByteArray path = job.path;
        lock.unlock();
        Result result = compress(path, state);
        lock.lock();
        job.result = std::move(result);
        m_changed.notify_all();
        if (m_nextJob >= m_jobs.size())
            return;
    }
}

bool ZipPrecompressor::take(int ticket, const std::function<bool()> &cancelRequested,
                            Result *result)
{
    std::unique_lock lock(m_mutex);
    Job &job = m_jobs[size_t(ticket)];
    while (job.result.state == Result::State::Pending) {
        if (m_changed.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout) {
            lock.unlock();
            const bool cancel = cancelRequested();
            lock.lock();
            if (cancel)
                return false;
        }
    }
    *result = std::move(job.result);
    job.result = Result{Result::State::Ready, {}, 0, 0, {}}; // taken; memory freed
    m_bytesAhead -= job.size;
    lock.unlock();
    m_changed.notify_all();
    return true;
}

int ZipPrecompressor::deflateLevelFor(WorkerState &state, qint64 length) const
{
    if (m_level < 9)
        return m_level;
    libdeflate_compressor *sampler = state.compressor(1);
    const size_t sampleLength = size_t(qMin(length, SampleBytes));
    const size_t bound = sampler ? libdeflate_deflate_compress_bound(sampler, sampleLength) : 0;
    if (sampler == nullptr || sampleLength == 0)
        return MixedLevel;
    if (state.output.size() < qsizetype(bound))
        state.output.resize(qsizetype(bound));
    const size_t sampleDeflated = libdeflate_deflate_compress(
        sampler, state.input.constData(), sampleLength, state.output.data(), bound);
    const size_t percent = sampleDeflated * 100 / sampleLength;
    return percent < size_t(TextLikeRatioPercent)         ? TextLikeLevel
           : percent < size_t(IncompressibleRatioPercent) ? MixedLevel
                                                          : IncompressibleLevel;
}

ZipPrecompressor::Result ZipPrecompressor::compress(const QByteArray &path,
                                                    WorkerState &state) const
{
    Result result;
    // O_NONBLOCK: a file replaced by a FIFO since it was listed must not block the open.
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st
    {
    };
    int error = 0;
    qint64 length = 0;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !readWhole(fd.get(), qint64(st.st_size), MaxFileSize, state.input, &length, &error)) {
        error = error != 0 ? error : errno;
        result.state = Result::State::Failed;
        result.reason = fd.isValid() && !S_ISREG(st.st_mode) ? QStringLiteral("keine Datei mehr")
                                                             : SystemErrorText(error);
        return result;
    }
    if (length > MaxFileSize || m_stopping) {
        result.state = Result::State::TooLarge; // grown past the limit, or stopped: libzip may try
        return result;
    }

    libdeflate_compressor *compressor = state.compressor(deflateLevelFor(state, length));
    const size_t bound =
        compressor ? libdeflate_deflate_compress_bound(compressor, size_t(length)) : 0;
    if (state.output.size() < qsizetype(bound))
        state.output.resize(qsizetype(bound));
    const size_t deflatedSize =
        compressor ? libdeflate_deflate_compress(compressor, state.input.constData(),
                                                 size_t(length), state.output.data(), bound)
                   : 0;
    if (deflatedSize == 0) {
        result.state = Result::State::TooLarge; // no memory for the compressor: libzip may try
        return result;
    }
    result.deflated = QByteArray(state.output.constData(), qsizetype(deflatedSize));
    result.crc = quint32(libdeflate_crc32(0, state.input.constData(), size_t(length)));
    result.size = length;
    result.state = Result::State::Ready;
    return result;
}
