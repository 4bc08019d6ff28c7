#include "core/zip/ZipPrecompressor.h"

#include "core/util/FileDescriptor.h"
#include "core/util/PosixIo.h"
#include "core/util/SystemErrorText.h"
#include "core/zip/ByteEntropy.h"
#include "core/zip/ZipBlockDeflater.h"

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

// Input bytes the workers may hold compressed ahead of the writer, whole files and blocks
// alike: room for two of the largest whole files at once or 32 blocks, and with many small
// files (where the writer is the slower side and the window stays full) a small share of the
// run's memory.
constexpr qint64 WindowBytes = 2 * ZipPrecompressor::MaxFileSize;

struct CompressorDeleter
{
    void operator()(libdeflate_compressor *compressor) const
    {
        libdeflate_free_compressor(compressor);
    }
};

// Reads length bytes at offset, fewer only where the file ends.
bool readAt(int fd, qint64 offset, char *data, qint64 length, qint64 *done, int *error)
{
    *done = readFullyAt(fd, data, length, quint64(offset));
    if (*done >= 0)
        return true;
    *done = 0;
    *error = errno;
    return false;
}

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
        qint64 n = 0;
        if (!readAt(fd, done, buffer.data() + done, buffer.size() - done, &n, error))
            return false;
        done += n;
        if (done < buffer.size() || done > limit)
            break; // the file ended, or it grew past the limit
        buffer.resize(qMin(limit + 1, qMax(done * 2, done + MinimumGrowth)));
    }
    *length = done;
    return true;
}

// Opens path for reading if it is a regular file still; otherwise says why not.
FileDescriptor openRegularFile(const QByteArray &path, qint64 *size, QString *reason)
{
    // O_NONBLOCK: a file replaced by a FIFO since it was listed must not block the open.
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st
    {
    };
    if (fd.isValid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        *size = qint64(st.st_size);
        return fd;
    }
    *reason = fd.isValid() && !S_ISREG(st.st_mode) ? ZipPrecompressor::noLongerAFileText()
                                                   : systemErrorText(errno);
    return {};
}

} // namespace

QString ZipPrecompressor::noLongerAFileText()
{
    return QStringLiteral("keine Datei mehr");
}

struct ZipPrecompressor::LargeFile
{
    QByteArray path;
    qint64 plannedSize = 0;
    int blocks = 0;
    std::mutex mutex;
    std::condition_variable turn;
    int nextBlock = 0; // the block whose worker reads next
    FileDescriptor fd;
    QByteArray history; // the last bytes read, the next block's dictionary
    bool ended = false; // it ended, failed or the write stopped: later blocks read nothing
};

struct ZipPrecompressor::WorkerState
{
    QByteArray path; // the file being read, NUL-terminated for open()
    QByteArray input;
    QByteArray output;
    QByteArray dictionary;
    std::unique_ptr<ZipBlockDeflater> blockDeflater;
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

int ZipPrecompressor::plan(QByteArrayView nativePath, qint64 size)
{
    if (nativePath.size() > ZipByteArena::ChunkSize) {
        m_longPaths.push_back(nativePath.toByteArray());
        return planKept(m_longPaths.back(), size);
    }
    return planKept({m_paths.at(m_paths.append(nativePath)), nativePath.size()}, size);
}

int ZipPrecompressor::planKept(QByteArrayView nativePath, qint64 size)
{
    m_jobs.push_back(Job{nativePath.data(), size, qint32(nativePath.size()), -1, false});
    return int(jobsEnd() - 1);
}

int ZipPrecompressor::planBlocks(const QByteArray &nativePath, qint64 size)
{
    auto file = std::make_shared<LargeFile>();
    file->path = nativePath;
    file->plannedSize = size;
    file->blocks = blockCount(size);
    const int first = int(jobsEnd());
    const auto index = qint32(m_largeFiles.size());
    m_largeFiles.push_back(std::move(file));
    for (int block = 0; block < m_largeFiles.back()->blocks; ++block)
        m_jobs.push_back(
            Job{nullptr, qMin(BlockSize, size - block * BlockSize), index, block, false});
    return first;
}

void ZipPrecompressor::start()
{
    if (!m_jobs.empty())
        startWorkers();
}

void ZipPrecompressor::startPlanned(Planner next)
{
    m_planner = std::move(next);
    startWorkers();
}

void ZipPrecompressor::startWorkers()
{
    const int count = qBound(1, QThread::idealThreadCount(), 8);
    for (int i = 0; i < count; ++i)
        m_workers.emplace_back([this] { work(); });
}

bool ZipPrecompressor::nextJobPlanned()
{
    if (m_nextJob < jobsEnd())
        return true;
    PlannedFile next;
    if (!m_planner || !m_planner(&next)) {
        m_planner = nullptr; // all planned
        return false;
    }
    if (next.size <= MaxFileSize)
        planKept(next.nativePath, next.size);
    else
        planBlocks(next.nativePath.toByteArray(), next.size);
    return true;
}

void ZipPrecompressor::work()
{
    WorkerState state;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_stopping || !nextJobPlanned() || m_bytesAhead == 0 ||
                   m_bytesAhead + jobAt(m_nextJob).size <= WindowBytes;
        });
        if (m_stopping || !nextJobPlanned())
            return;
        const int ticket = int(m_nextJob++);
        const Job &job = jobAt(ticket);
        m_bytesAhead += job.size;
        const int block = job.block;
        const std::shared_ptr<LargeFile> file =
            block >= 0 ? m_largeFiles[size_t(job.pathLength)] : nullptr;
        const QByteArrayView path(job.path, block >= 0 ? 0 : job.pathLength);
        lock.unlock();
        Result result = file ? compressBlock(*file, block, state) : compress(path, state);
        lock.lock();
        m_results.insert_or_assign(ticket, std::move(result));
        m_changed.notify_all();
        if (!nextJobPlanned())
            return;
    }
}

bool ZipPrecompressor::take(int ticket, const std::function<bool()> &cancelRequested,
                            Result *result)
{
    std::unique_lock lock(m_mutex);
    // A ticket not planned yet is waited for like one being deflated.
    if (ticket < m_firstJob || (ticket < jobsEnd() && jobAt(ticket).taken)) {
        *result = Result{};
        result->state = Result::State::Ready;
        return true;
    }
    auto found = m_results.find(ticket);
    while (found == m_results.end()) {
        if (m_changed.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout) {
            lock.unlock();
            const bool cancel = cancelRequested();
            lock.lock();
            if (cancel)
                return false;
        }
        found = m_results.find(ticket);
    }
    *result = std::move(found->second);
    m_results.erase(found); // taken; memory freed
    Job &job = jobAt(ticket);
    job.taken = true;
    // The last block taken lets its file go (its descriptor and dictionary).
    if (job.block >= 0 && job.block == m_largeFiles[size_t(job.pathLength)]->blocks - 1)
        m_largeFiles[size_t(job.pathLength)].reset();
    m_bytesAhead -= job.size;
    // Jobs taken are done with: a run keeps only those of its window.
    while (!m_jobs.empty() && m_jobs.front().taken && m_firstJob < m_nextJob) {
        m_jobs.pop_front();
        ++m_firstJob;
    }
    lock.unlock();
    m_changed.notify_all();
    return true;
}

int ZipPrecompressor::deflateLevelFor(int zipLevel, const char *data, qint64 length)
{
    if (zipLevel < 9 || length <= SmallFileBytes)
        return zipLevel;
    const double entropy = bytesEntropy(data, qMin(length, SampleBytes));
    return entropy >= MixedEntropyFrom && entropy < MixedEntropyBelow ? MixedLevel : zipLevel;
}

ZipPrecompressor::Result ZipPrecompressor::compress(QByteArrayView path, WorkerState &state) const
{
    Result result;
    qint64 fileSize = 0;
    state.path.resize(path.size()); // keeps its buffer and its terminating NUL
    if (!path.isEmpty())
        std::memcpy(state.path.data(), path.data(), size_t(path.size()));
    const FileDescriptor fd = openRegularFile(state.path, &fileSize, &result.reason);
    int error = 0;
    qint64 length = 0;
    if (!fd.isValid() ||
        !readWhole(fd.get(), fileSize, MaxFileSize, state.input, &length, &error)) {
        if (fd.isValid())
            result.reason = systemErrorText(error);
        result.state = Result::State::Failed;
        return result;
    }
    if (length > MaxFileSize || m_stopping) {
        result.state = Result::State::TooLarge; // grown past the limit, or stopped: libzip may try
        return result;
    }

    libdeflate_compressor *compressor =
        state.compressor(deflateLevelFor(m_level, state.input.constData(), length));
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

ZipPrecompressor::Result ZipPrecompressor::compressBlock(LargeFile &file, int block,
                                                         WorkerState &state) const
{
    // The blocks of a file are read one after the other, each by the worker that deflates it,
    // so that every block's dictionary is the data that precedes it in the stream even when
    // the file changes meanwhile; only the deflating runs side by side.
    Result result;
    {
        std::unique_lock lock(file.mutex);
        file.turn.wait(lock, [&] { return file.nextBlock == block; });
        result = readBlock(file, block, state);
        ++file.nextBlock;
    }
    file.turn.notify_all();
    if (result.state != Result::State::Ready || result.size == 0)
        return result;

    if (!state.blockDeflater)
        state.blockDeflater = std::make_unique<ZipBlockDeflater>(m_level);
    if (!state.blockDeflater->deflateBlock(state.dictionary.constData(), state.dictionary.size(),
                                           state.input.constData(), result.size, state.output)) {
        result.state = Result::State::Failed;
        result.reason = systemErrorText(ENOMEM);
        return result;
    }
    result.deflated = QByteArray(state.output.constData(), state.output.size());
    result.crc = quint32(libdeflate_crc32(0, state.input.constData(), size_t(result.size)));
    return result;
}

ZipPrecompressor::Result ZipPrecompressor::readBlock(LargeFile &file, int block,
                                                     WorkerState &state) const
{
    Result result;
    result.state = Result::State::Ready;
    if (file.ended || m_stopping) {
        file.ended = true;
        file.fd = FileDescriptor();
        result.endOfFile = true;
        return result;
    }
    if (block == 0) {
        qint64 size = 0;
        file.fd = openRegularFile(file.path, &size, &result.reason);
        if (!file.fd.isValid()) {
            file.ended = true;
            result.state = Result::State::Failed;
            return result;
        }
    }
    const qint64 offset = qint64(block) * BlockSize;
    const qint64 wanted = qMin(BlockSize, file.plannedSize - offset);
    if (state.input.size() < wanted)
        state.input.resize(wanted);
    qint64 length = 0;
    int error = 0;
    if (!readAt(file.fd.get(), offset, state.input.data(), wanted, &length, &error)) {
        file.ended = true;
        file.fd = FileDescriptor();
        result.state = Result::State::Failed;
        result.reason = systemErrorText(error);
        return result;
    }
    result.size = length;
    state.dictionary = file.history;
    constexpr qint64 Window = ZipBlockDeflater::DictionarySize;
    if (length >= Window) {
        file.history = QByteArray(state.input.constData() + length - Window, Window);
    } else {
        file.history.append(state.input.constData(), length);
        file.history.remove(0, qMax(0, file.history.size() - Window));
    }

    if (length < wanted || block == file.blocks - 1) {
        // The file ends here: shrunk since it was listed, or at its planned size. One byte
        // more tells a file that has grown, whose rest the writer stores itself.
        result.endOfFile = true;
        file.ended = true;
        char probe = 0;
        if (length == wanted && ::pread(file.fd.get(), &probe, 1, off_t(offset + length)) == 1)
            result.grownFile = std::move(file.fd);
        file.fd = FileDescriptor();
    }
    return result;
}
