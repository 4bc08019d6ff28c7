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
// A modification time as the 2-second DOS time of an entry holds it: odd seconds round up.
qint64 dosRounded(qint64 mtime);
} // namespace ZipTimestamp
