#pragma once

#include "core/zip/ZipOptions.h"
#include "core/zip/ZipSourceItem.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <fcntl.h>
#include <functional>
#include <sys/types.h>
#include <utility>
#include <vector>

// The engine's one walk over a source: turns names and wildcard lists into the files and
// folders to store, each handed on once as a resolved item, so that the writer stores what it
// is given and looks at no folder itself; every folder is listed once per walk. The last
// component of a name may hold "*" and "?" and is matched without regard to case ("*.*" matches
// every name, also one without a dot); a relative name is resolved against an
// explicit base folder, never the process's current folder, and never climbs out of it. Hidden
// entries (names beginning with ".") are left out unless the option asks for them; sockets,
// FIFOs and devices are never stored; a linked folder is stored as a folder entry but never
// descended, and no folder is entered twice on one path (bind mounts).
//
// Names and paths are the file system's bytes, so that a name that is not valid UTF-8 reaches
// the archive unchanged. A folder that cannot be listed and an entry that cannot be examined
// are reported as problems, never passed over in silence. A link that leads nowhere (dangling,
// or to itself) is no file to store; it is counted, so that the user sees something was passed
// over.
class ZipNameResolver
{
public:
    using Sink = std::function<void(ZipSourceItem &&)>;
    using ProblemSink = std::function<void(const QByteArray &nativePath, const QString &reason)>;
    using CancelCheck = std::function<bool()>;
    using LinkSink = std::function<void(const QByteArray &nativePath)>;

    ZipNameResolver(const ZipOptions &options, Sink sink, ProblemSink problem,
                    CancelCheck cancelRequested, LinkSink linkSkipped = {});

    void resolve(const QByteArray &name, const QByteArray &baseFolder);
    // Lists the folder once and hands on every entry that one of the patterns (last components
    // with "*" and "?", no "/") matches, under storedFolder followed by its name. With
    // walkSubfolders, the subfolders no pattern matched are walked the same way; hidden ones
    // only when hidden entries are asked for.
    void resolveFolder(const QByteArray &folder, const QByteArray &storedFolder,
                       const QByteArrayList &patterns, bool walkSubfolders);

private:
    enum class Kind
    {
        None,
        File,
        Folder,
        LinkedFolder,
        DeadLink // dangling, or a loop of links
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

    // One last component of a name: an exact name wins over names that differ only in case.
    struct Pattern
    {
        QByteArray text;
        bool wildcards = false;
        QRegularExpression full;
        QRegularExpression withoutExtension; // "x.*" also matches "x"; valid only then
        bool matches(const QByteArray &name) const;
    };
    static Pattern compilePattern(const QByteArray &text);
    QList<Found> matchAny(const QList<Found> &entries, const QList<Pattern> &patterns) const;

    // folderFd: the folder, open, or AT_FDCWD to go by the folder's path.
    Found inspect(const QByteArray &folder, const QByteArray &name, bool reportMissing,
                  int folderFd = AT_FDCWD) const;
    QList<Found> match(const QByteArray &folder, const QByteArray &pattern) const;
    QList<Found> listFolder(const QByteArray &folder) const;
    void emitFound(const Found &found, const QByteArray &folder, const QByteArray &storedFolder);
    void walk(const QByteArray &folder, const QByteArray &storedFolder);
    void walkMatching(const QByteArray &folder, const QByteArray &storedFolder,
                      const QList<Pattern> &patterns, bool walkSubfolders);
    // False when the folder is already on the walk's path (reported).
    bool enter(const Found &folder, const QByteArray &path);

    const ZipOptions &m_options;
    Sink m_sink;
    ProblemSink m_problem;
    CancelCheck m_cancelRequested;
    LinkSink m_linkSkipped;
    // Device and inode of the folders being walked: a folder met again below itself is a loop.
    std::vector<std::pair<dev_t, ino_t>> m_walkPath;
};
