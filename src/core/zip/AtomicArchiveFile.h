#pragma once

#include "core/util/FileDescriptor.h"

#include <QString>

// The archive file being written: a temporary file beside the archive
// ("<archive>.pwtmp-XXXXXX"), which replaces the archive by a rename only after it has been
// synced to disk, so that the archive on disk is at every moment either the old one or the
// complete new one. The temporary file stays locked while it is written; a leftover of a killed
// run is unlocked and is removed by the next session for the archive.
class AtomicArchiveFile
{
public:
    explicit AtomicArchiveFile(QString targetPath);
    ~AtomicArchiveFile();
    AtomicArchiveFile(const AtomicArchiveFile &) = delete;
    AtomicArchiveFile &operator=(const AtomicArchiveFile &) = delete;

    // Makes the temporary file and gives its descriptor (-1 with errno set on failure); the
    // descriptor belongs to this object.
    [[nodiscard]] int createTemporary();
    // Syncs the temporary file and renames it over the target (false with errno set; the
    // target stays as it was).
    [[nodiscard]] bool commitTemporary();
    void discardTemporary();

    // Removes temporary files of ours for exactly this archive that no running writer holds.
    static void removeLeftovers(const QString &targetPath);
    static QString temporaryPrefix(const QString &targetPath);

private:
    bool replaceTarget();

    QString m_targetPath;
    QString m_temporaryPath;
    FileDescriptor m_writeFd;
};
