#pragma once

#include <QByteArray>
#include <QString>

// Encodes the typed values of a job file: one tag byte, then the value, numbers little-endian.
class JobStreamWriter
{
public:
    // ASCII text with tag 6 (up to 255 bytes) or tag 12; anything else as UTF-8 with tag 20.
    void writeString(const QString &text);
    // The narrowest of tag 2 (8 bits), 3 (16 bits) and 4 (32 bits).
    void writeInteger(qint32 value);
    // Tag 9 for true, tag 8 for false.
    void writeBoolean(bool value);

    const QByteArray &bytes() const { return m_bytes; }

private:
    void writeTag(quint8 tag);
    void writeLittleEndian(qint64 value, int size);

    QByteArray m_bytes;
};
