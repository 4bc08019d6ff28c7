#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The extended timestamp extra field (0x5455) keeps the modification time in UTC seconds, so
// that an update recognises unchanged files across a change of daylight saving time, which the
// local DOS time of a zip entry cannot.
namespace ZipTimestamp {
inline constexpr quint16 ExtraFieldId = 0x5455;

// The field's data with the modification time only (the same in local and central header).
QByteArray fieldData(qint64 mtime);
// The modification time of a field's data, when the field carries one.
std::optional<qint64> modificationTime(const quint8 *data, quint16 length);
// The nearest time that both the DOS time (from 1980 on, local time) and the extended timestamp
// (a signed 32-bit count, up to January 2038) can hold. Stored times and the times compared
// with them on update both pass through here, so a file dated outside that range is stored at
// the edge and counts as unchanged afterwards.
qint64 representable(qint64 mtime);
// A modification time as the 2-second DOS time of an entry holds it: odd seconds round up.
qint64 dosRounded(qint64 mtime);
} // namespace ZipTimestamp
