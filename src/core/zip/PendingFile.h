#pragma once

#include "core/util/FileDescriptor.h"

#include <QByteArray>

// A file that appears under its real name only by commit(), complete, so that an interrupted,
// killed or failed extraction never leaves a half-written file under that name and never replaces
// a good one. Where the file system allows it the file has no name at all until then (O_TMPFILE),
// so a killed process leaves nothing behind; elsewhere it is written under a temporary name
// ".pwk-*.part", locked while it is in use, which removeLeftovers() clears on a later restore.
class PendingFile
{
public:
    // mode: the permission bits the file gets.
    PendingFile(int folder, QByteArray finalName, unsigned mode);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    [[nodiscard]] bool create();
    [[nodiscard]] bool write(const char *data, qint64 length);
    // Sets the modification time (seconds since 1970) and gives the file its real name. Without
    // replacing, a name that exists already (a file, a folder or a link) is left alone and the
    // call fails with error() EEXIST; with it, a file or link standing there is replaced, never
    // followed, and with durable the data reaches the disk first, so that a crash right after
    // cannot leave an empty file where the good one was. A failed call may be repeated.
    [[nodiscard]] bool commit(qint64 modificationTime, bool replacing, bool durable = false);
    // errno of the call that failed last.
    int error() const { return m_error; }

    // Removes the temporary files an earlier, killed extraction left in the folder: only names
    // of our own pattern, only regular files, and only those no running extraction holds.
    static void removeLeftovers(int folder);

private:
    bool createNamed();
    bool linkAnonymous(const QByteArray &name);
    bool placeNamed(bool replacing);
    bool fail();

    int m_folder;
    QByteArray m_finalName;
    QByteArray m_temporaryName; // empty while the file has no name
    unsigned m_mode;
    FileDescriptor m_file;
    bool m_prepared = false;
    bool m_committed = false;
    int m_error = 0;
};
