#pragma once

#include "core/util/FileDescriptor.h"

#include <QByteArray>
#include <QString>

// Opens a file that outside input names where a regular file is expected (an archive, a password
// file, settings, the register, a job file). A FIFO, a device or a socket in its place is refused
// without blocking or reading (a FIFO without writer would block the open, /dev/zero never ends),
// and a file above the size cap is refused before a byte is read.
class RegularFile
{
public:
    enum class Status
    {
        Ok,
        Missing,    // nothing of that name
        NotRegular, // a FIFO, a device, a socket or a folder
        TooLarge,   // larger than the cap
        Unreadable, // any other failure; error() says why
    };

    // Opens path for reading (following links, as any program reading a file does).
    RegularFile(const QString &path, qint64 sizeCap);

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Ok; }
    int error() const { return m_error; }
    qint64 size() const { return m_size; }
    // The descriptor, still owned here; takeDescriptor() hands it over.
    int descriptor() const { return m_file.get(); }
    int takeDescriptor();
    // The whole file; sets status() to Unreadable when reading fails, TooLarge when the file
    // grew beyond the cap meanwhile.
    QByteArray readAll();

    // Why the file cannot be used, as a German clause after its name ("… existiert nicht");
    // empty when it can.
    QString reasonText() const;

private:
    FileDescriptor m_file;
    Status m_status = Status::Unreadable;
    int m_error = 0;
    qint64 m_size = 0;
    qint64 m_sizeCap = 0;
};
