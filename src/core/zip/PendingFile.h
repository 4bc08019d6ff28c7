#pragma once

#include "core/util/FileDescriptor.h"

#include <QByteArray>

// A file written under a temporary name in its destination folder and renamed to its real name
// only by commit(), so that an interrupted or failed extraction never leaves a half-written file
// and never replaces a good one. Without commit() the temporary file is removed.
class PendingFile
{
public:
    // mode: the permission bits the file gets.
    PendingFile(int folder, QByteArray finalName, unsigned mode);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    [[nodiscard]] bool create();
    // Creates the file under its real name, which must not exist yet (error() is EEXIST when it
    // does, also for a link): for data read and checked whole beforehand, where nothing but the
    // writing can fail half-way, and a failed file is removed again. Saves a new file the
    // temporary name's rename, which costs as much as making the file.
    [[nodiscard]] bool createInPlace();
    [[nodiscard]] bool write(const char *data, qint64 length);
    // Sets the modification time (seconds since 1970), then renames the file over its real name (a
    // link standing there is replaced, never followed). With replacing, the data reaches the disk
    // before the rename, so that a crash right after it cannot leave an empty file where the good
    // one was.
    [[nodiscard]] bool commit(qint64 modificationTime, bool replacing = false);
    // errno of the call that failed last.
    int error() const { return m_error; }

private:
    int m_folder;
    QByteArray m_finalName;
    QByteArray m_temporaryName;
    unsigned m_mode;
    bool m_inPlace = false;
    FileDescriptor m_file;
    bool m_committed = false;
    int m_error = 0;
};
