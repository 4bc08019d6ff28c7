#include "core/zip/ZipPrecompressor.h"

#include "core/util/FileDescriptor.h"
#include "core/util/SystemErrorText.h"

#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Input bytes the workers may hold compressed ahead of the writer.
constexpr qint64 WindowBytes = 64 * 1024 * 1024;
constexpr int MemoryLevel = 9;

bool readWhole(int fd, qint64 limit, QByteArray *data, int *error)
{
    // One byte more than allowed tells a file that grew beyond the limit.
    data->resize(limit + 1);
    qint64 done = 0;
    while (done < data->size()) {
        const ssize_t n = ::read(fd, data->data() + done, size_t(data->size() - done));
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
    data->resize(done);
    return true;
}

} // namespace

ZipPrecompressor::ZipPrecompressor(int level) : m_level(level) {}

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
        Result result = compress(path);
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

ZipPrecompressor::Result ZipPrecompressor::compress(const QByteArray &path) const
{
    Result result;
    // O_NONBLOCK: a file replaced by a FIFO since it was listed must not block the open.
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st
    {
    };
    int error = 0;
    QByteArray data;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !readWhole(fd.get(), MaxFileSize, &data, &error)) {
        error = error != 0 ? error : errno;
        result.state = Result::State::Failed;
        result.reason = fd.isValid() && !S_ISREG(st.st_mode) ? QStringLiteral("keine Datei mehr")
                                                             : SystemErrorText(error);
        return result;
    }
    if (data.size() > MaxFileSize) {
        result.state = Result::State::TooLarge;
        return result;
    }

    z_stream stream{};
    if (deflateInit2(&stream, m_level, Z_DEFLATED, -MAX_WBITS, MemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        result.state = Result::State::TooLarge; // let libzip try it
        return result;
    }
    // In slices, so that a cancelled write does not wait for a whole large file.
    constexpr qsizetype Slice = 1024 * 1024;
    result.deflated.resize(qsizetype(deflateBound(&stream, uLong(data.size()))));
    stream.next_out = reinterpret_cast<Bytef *>(result.deflated.data());
    stream.avail_out = uInt(result.deflated.size());
    int status = Z_OK;
    for (qsizetype offset = 0; status == Z_OK && !m_stopping; offset += Slice) {
        const qsizetype length = qMin(Slice, data.size() - offset);
        stream.next_in = reinterpret_cast<Bytef *>(data.data() + offset);
        stream.avail_in = uInt(length);
        status = deflate(&stream, offset + length >= data.size() ? Z_FINISH : Z_NO_FLUSH);
    }
    result.deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        result.state = Result::State::TooLarge; // stopped, or zlib refused: libzip may try
        return result;
    }
    result.crc =
        quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()),
                      uInt(data.size())));
    result.size = data.size();
    result.state = Result::State::Ready;
    return result;
}
