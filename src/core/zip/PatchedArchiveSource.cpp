/*
 * Implements a libzip source as a callback that reads from a duplicated descriptor and lays the
 * patches over each block. create() builds the SourceState, libzip passes it back as userdata with
 * each command, and ZIP_SOURCE_FREE deletes it. Reads advance the position kept in that state and
 * seeks set it.
 */
#include "core/zip/PatchedArchiveSource.h"

#include "core/util/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct SourceState
{
    FileDescriptor file;
    QList<PatchedArchiveSource::Patch> patches;
    quint64 size = 0;
    quint64 position = 0;
    zip_error_t error;
};

zip_int64_t readAt(SourceState &state, void *data, zip_uint64_t length) noexcept
{
    if (state.position >= state.size)
        return 0;
    // The size is the one taken in create(), so bytes appended to the file later are not served.
    length = qMin<zip_uint64_t>(length, state.size - state.position);
    ssize_t count = 0;
    // pread leaves the file offset alone, which the duplicated descriptor shares with the
    // caller's.
    do
        count = ::pread(state.file.get(), data, size_t(length), off_t(state.position));
    while (count < 0 && errno == EINTR);
    if (count < 0) {
        zip_error_set(&state.error, ZIP_ER_READ, errno);
        return -1;
    }
    const quint64 start = state.position;
    const quint64 end = start + quint64(count);
    // A patch may straddle two reads. With three bytes at offset 100 and a read covering 90 to
    // 101, the first two go to data[10] and data[11]; the read starting at 102 puts the third at
    // data[0].
    for (const auto &[offset, bytes] : state.patches) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const quint64 at = offset + quint64(i);
            if (at >= start && at < end)
                static_cast<char *>(data)[at - start] = bytes.at(i);
        }
    }
    state.position = end;
    return count;
}

zip_int64_t seekTo(SourceState &state, void *data, zip_uint64_t length) noexcept
{
    const zip_int64_t target =
        zip_source_seek_compute_offset(state.position, state.size, data, length, &state.error);
    // The helper has already filled state.error, and the position stays where it was.
    if (target < 0)
        return -1;
    state.position = quint64(target);
    return 0;
}

// Called from libzip's C code, through which no exception may pass.
zip_int64_t callback(void *userdata, void *data, zip_uint64_t length,
                     zip_source_cmd_t command) noexcept
{
    auto &state = *static_cast<SourceState *>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        state.position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return readAt(state, data, length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *status = static_cast<zip_stat_t *>(data);
        zip_stat_init(status);
        status->size = state.size;
        status->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&state.error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&state.error);
        delete &state;
        return 0;
    case ZIP_SOURCE_SEEK:
        return seekTo(state, data, length);
    case ZIP_SOURCE_TELL:
        return zip_int64_t(state.position);
    case ZIP_SOURCE_SUPPORTS:
        // The list of commands is variadic, and -1 ends it.
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

ZipSourceHandle PatchedArchiveSource::create(int fd, QList<Patch> patches, zip_error_t *error)
{
    auto state = std::make_unique<SourceState>();
    state->file = FileDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    struct stat status
    {
    };
    if (!state->file.isValid() || ::fstat(state->file.get(), &status) != 0) {
        zip_error_set(error, ZIP_ER_OPEN, errno);
        return nullptr;
    }
    state->size = quint64(status.st_size);
    state->patches = std::move(patches);
    zip_error_init(&state->error);
    ZipSourceHandle source(zip_source_function_create(callback, state.get(), error));
    if (!source) {
        // Without a source no ZIP_SOURCE_FREE will come, so the error is finished here and the
        // unique_ptr deletes the state.
        zip_error_fini(&state->error);
        return nullptr;
    }
    state.release(); // freed by the source's ZIP_SOURCE_FREE
    return source;
}
