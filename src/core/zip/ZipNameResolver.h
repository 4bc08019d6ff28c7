#pragma once

#include "core/zip/ZipOptions.h"
#include "core/zip/ZipSourceItem.h"

#include <QString>

#include <functional>

// Expands the names of a name list into the files and folders to store, the way the engine
// relies on: the last component may hold "*" and "?" and is matched without regard to case
// ("*.*" matches every name, also one without a dot); a relative name is resolved against an
// explicit base folder, never the process's current folder. Hidden entries (names beginning
// with ".") are left out unless the option asks for them; sockets, FIFOs and devices are never
// stored; a linked folder is stored as a folder entry but never descended.
class ZipNameResolver
{
public:
    using Sink = std::function<void(ZipSourceItem &&)>;
    using CancelCheck = std::function<bool()>;

    ZipNameResolver(const ZipOptions &options, Sink sink, CancelCheck cancelRequested);

    void resolve(const QString &name, const QString &baseFolder);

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
        QString name;
        Kind kind = Kind::None;
        qint64 size = 0;
        qint64 mtime = 0;
        quint32 mode = 0;
    };

    static Found inspect(const QString &folder, const QString &name);
    QList<Found> match(const QString &folder, const QString &pattern) const;
    QList<Found> listFolder(const QString &folder) const;
    void emitFound(const Found &found, const QString &folder, const QString &storedFolder);
    void walk(const QString &folder, const QString &storedFolder);

    const ZipOptions &m_options;
    Sink m_sink;
    CancelCheck m_cancelRequested;
};
