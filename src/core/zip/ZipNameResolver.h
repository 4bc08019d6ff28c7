#pragma once

#include "core/zip/ZipOptions.h"
#include "core/zip/ZipSourceItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <functional>
#include <sys/types.h>
#include <utility>
#include <vector>

// Expands the names of a name list into the files and folders to store, the way the engine
// relies on: the last component may hold "*" and "?" and is matched without regard to case
// ("*.*" matches every name, also one without a dot); a relative name is resolved against an
// explicit base folder, never the process's current folder, and never climbs out of it. Hidden
// entries (names beginning with ".") are left out unless the option asks for them; sockets,
// FIFOs and devices are never stored; a linked folder is stored as a folder entry but never
// descended, and no folder is entered twice on one path (bind mounts).
//
// Names and paths are the file system's bytes, so that a name that is not valid UTF-8 reaches
// the archive unchanged. A folder that cannot be listed and an entry that cannot be examined
// are reported as problems, never passed over in silence.
class ZipNameResolver
{
public:
    using Sink = std::function<void(ZipSourceItem &&)>;
    using ProblemSink = std::function<void(const QByteArray &nativePath, const QString &reason)>;
    using CancelCheck = std::function<bool()>;

    ZipNameResolver(const ZipOptions &options, Sink sink, ProblemSink problem,
                    CancelCheck cancelRequested);

    void resolve(const QByteArray &name, const QByteArray &baseFolder);

private:
    enum class Kind
    {
        None,
        File,
        Folder,
        LinkedFolder
    };
    struct Found
    {
        QByteArray name;
        Kind kind = Kind::None;
        qint64 size = 0;
        qint64 mtime = 0;
        quint32 mode = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // folderFd: the folder, open, or AT_FDCWD to go by the folder's path.
    Found inspect(const QByteArray &folder, const QByteArray &name, bool reportMissing,
                  int folderFd = AT_FDCWD) const;
    QList<Found> match(const QByteArray &folder, const QByteArray &pattern) const;
    QList<Found> listFolder(const QByteArray &folder) const;
    void emitFound(const Found &found, const QByteArray &folder, const QByteArray &storedFolder);
    void walk(const QByteArray &folder, const QByteArray &storedFolder);

    const ZipOptions &m_options;
    Sink m_sink;
    ProblemSink m_problem;
    CancelCheck m_cancelRequested;
    // Device and inode of the folders being walked: a folder met again below itself is a loop.
    std::vector<std::pair<dev_t, ino_t>> m_walkPath;
};
