#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct ZipSourceItem;

// How the zip writer talks to its caller while it writes. Every call comes on the thread
// that runs the writer, mostly from inside libzip; an exception thrown here ends the write,
// leaves the archive as it was, and leaves commit() once libzip has returned.
class ZipWriterObserver
{
public:
    virtual ~ZipWriterObserver() = default;

    // The entry is being compressed and written now. Fires once per stored entry, folder
    // entries included (their stored names end in "/").
    virtual void storeNotification(const ZipSourceItem &item) = 0;
    // The source could not be read while the archive was written; the entry is left out of
    // the archive. May follow a storeNotification for the same entry (a read failing midway).
    virtual void sourceFailed(const ZipSourceItem &item, const QString &reason) = 0;
    // The source changed its size while it was stored; the entry holds the data as read.
    virtual void sourceChanged(const ZipSourceItem &item) = 0;
    // A later name list of a create-new session matched a file that an earlier one added under
    // the same name: it is stored once, under that name, and reported here for every repeat.
    virtual void storedAgain(const ZipSourceItem & /*item*/) {}
    // Update mode: the file is not newer than its entry (or this session stores it already),
    // so the archive holds it as it is.
    virtual void upToDate(const ZipSourceItem & /*item*/) {}
    // The writer or the zip library refused the file (its name, a libzip error): it is not in
    // the archive.
    virtual void itemRefused(const ZipSourceItem &item, const QString &reason) = 0;
    // A later name list matched another file under the stored name of a file added before: the
    // later one replaces the entry, and the replaced file is not in the archive.
    virtual void entryReplaced(const ZipSourceItem &replaced) = 0;
    // Something a name list reaches could not be examined or listed (a folder without read or
    // search permission, a path too long, a folder inside itself): what lies there is missing.
    virtual void sourceProblem(const QByteArray &nativePath, const QString &reason) = 0;
    // Bytes of source files read so far of all that are to be stored.
    virtual void progress(qint64 done, qint64 total) = 0;
    // Asked a few times a second while the archive is written.
    virtual bool isCancelRequested() = 0;
};
