/*
 * Appends each value to one growing buffer as a tag byte and its payload, in the order of the
 * calls. The content of a string or integer decides its tag, so short or small values take fewer
 * bytes.
 */
#include "core/model/JobStreamWriter.h"

#include "core/model/JobStreamTags.h"

#include <limits>

namespace {

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

template <typename T> bool fits(qint32 value)
{
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

} // namespace

void JobStreamWriter::writeString(const QString &text)
{
    if (!isAscii(text)) {
        const QByteArray utf8 = text.toUtf8();
        writeTag(JobStreamTags::Utf8String);
        // The length counts UTF-8 bytes, not characters: a single "ü" is written with length 2.
        writeLittleEndian(utf8.size(), 4);
        m_bytes.append(utf8);
        return;
    }
    const QByteArray ascii = text.toLatin1();
    if (ascii.size() <= 255) {
        writeTag(JobStreamTags::ShortString);
        writeLittleEndian(ascii.size(), 1);
    } else {
        writeTag(JobStreamTags::LongString);
        writeLittleEndian(ascii.size(), 4);
    }
    m_bytes.append(ascii);
}

void JobStreamWriter::writeInteger(qint32 value)
{
    // Narrowest type first: 127 takes one byte, 128 and -129 take two, 40000 takes four.
    if (fits<qint8>(value)) {
        writeTag(JobStreamTags::Int8);
        writeLittleEndian(value, 1);
    } else if (fits<qint16>(value)) {
        writeTag(JobStreamTags::Int16);
        writeLittleEndian(value, 2);
    } else {
        writeTag(JobStreamTags::Int32);
        writeLittleEndian(value, 4);
    }
}

void JobStreamWriter::writeBoolean(bool value)
{
    writeTag(value ? JobStreamTags::True : JobStreamTags::False);
}

void JobStreamWriter::writeTag(quint8 tag)
{
    m_bytes.append(char(tag));
}

void JobStreamWriter::writeLittleEndian(qint64 value, int size)
{
    // Lowest byte first: 0x1234 in two bytes becomes 34 12. The mask cuts the sign bits of a
    // negative value, so -2 in one byte is FE.
    for (int i = 0; i < size; ++i)
        m_bytes.append(char((value >> (8 * i)) & 0xFF));
}
