#pragma once

#include "core/util/FileDescriptor.h"

#include <QByteArray>

// A file written under a temporary name in its destination folder and renamed to its real name
// only by commit(), so that an interrupted or failed extraction never leaves a half-written file
// and never replaces a good one. Without commit() the temporary file is removed.
class PendingFile
{
public:
    PendingFile(int folder, QByteArray finalName);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    [[nodiscard]] bool create();
    [[nodiscard]] bool write(const char *data, qint64 length);
    // Sets the permission bits and modification time (seconds since 1970), then renames the
    // file over its real name (a link standing there is replaced, never followed). With
    // replacing, the data reaches the disk before the rename, so that a crash right after it
    // cannot leave an empty file where the good one was.
    [[nodiscard]] bool commit(unsigned mode, qint64 modificationTime, bool replacing = false);
    // errno of the call that failed last.
    int error() const { return m_error; }

private:
    int m_folder;
    QByteArray m_finalName;
    QByteArray m_temporaryName;
    FileDescriptor m_file;
    bool m_committed = false;
    int m_error = 0;
};
