/*
 * Decodes values by reading a tag byte and then the payload that the tag calls for. All reads pass
 * through readBytes, which moves the device forward, so values must be asked for in the order they
 * were written. A throw does not put the position back.
 */
#include "core/model/JobStreamReader.h"

#include "core/model/JobStreamTags.h"
#include "core/util/Cp1252.h"

#include <QIODevice>
#include <QStringDecoder>

JobStreamReader::JobStreamReader(QIODevice &device) : m_device(device), m_size(device.size()) {}

QString JobStreamReader::readString()
{
    switch (readTag()) {
    case JobStreamTags::ShortString:
        return Cp1252::toUnicode(readBytes(readLittleEndian(1)));
    case JobStreamTags::LongString:
        // The cast turns a length of 0x80000000 or more negative, and readBytes refuses it.
        return Cp1252::toUnicode(readBytes(qint32(readLittleEndian(4))));
    case JobStreamTags::Utf16String: {
        // Held in 64 bits so that doubling cannot overflow: 0x7FFFFFFF units make 4294967294
        // bytes.
        const qint64 units = qint32(readLittleEndian(4));
        if (units < 0)
            throw JobStreamReadError();
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(readBytes(units * 2));
    }
    case JobStreamTags::Utf8String:
        return QString::fromUtf8(readBytes(qint32(readLittleEndian(4))));
    default:
        throw JobStreamReadError();
    }
}

qint32 JobStreamReader::readInteger()
{
    switch (readTag()) {
    case JobStreamTags::Int8:
        // The cast restores the sign: byte 0xFF arrives as 255 and becomes -1.
        return qint8(readLittleEndian(1));
    case JobStreamTags::Int16:
        return qint16(readLittleEndian(2));
    case JobStreamTags::Int32:
        return qint32(readLittleEndian(4));
    default:
        throw JobStreamReadError();
    }
}

bool JobStreamReader::readBoolean()
{
    return readTag() == JobStreamTags::True;
}

quint8 JobStreamReader::readTag()
{
    return quint8(readLittleEndian(1));
}

QByteArray JobStreamReader::readBytes(qint64 count)
{
    if (count < 0 || count > bytesLeft())
        throw JobStreamReadError();
    QByteArray bytes = m_device.read(count);
    if (bytes.size() != count)
        throw JobStreamReadError();
    return bytes;
}

// Unsigned value of size bytes; callers narrow it to the signed type they read.
qint64 JobStreamReader::readLittleEndian(int size)
{
    const QByteArray bytes = readBytes(size);
    qint64 value = 0;
    // Starts at the highest byte, which is stored last: 34 12 gives 0x12, then 0x1234.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[i]);
    return value;
}

qint64 JobStreamReader::bytesLeft() const
{
    return m_size - m_device.pos();
}
