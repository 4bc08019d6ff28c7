#pragma once

#include "core/model/JobStreamReadError.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// Decodes the typed values of a job file from a device opened for reading. Every length is
// checked against the bytes left before anything is allocated, so a hostile file costs no
// more memory than its own size.
class JobStreamReader
{
public:
    // The device's size is taken once: the file is not expected to change while it is read.
    explicit JobStreamReader(QIODevice &device);

    // Tags 6 and 12 as code page 1252, 18 (UTF-16LE) and 20 (UTF-8) into full Unicode.
    QString readString();
    // Tags 2, 3 and 4, sign-extended.
    qint32 readInteger();
    // True exactly for tag 9; any other byte is false and no error.
    bool readBoolean();

private:
    quint8 readTag();
    QByteArray readBytes(qint64 count);
    qint64 readLittleEndian(int size);
    qint64 bytesLeft() const;

    QIODevice &m_device;
    qint64 m_size;
};
