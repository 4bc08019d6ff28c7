#pragma once

#include <QByteArray>
#include <QString>

// Access to the values of the settings store, below the product key. A subkey is given
// relative to the product key ("Optionen", "Status\\DlgKommentar"; "\\" or "/" separate
// subkeys). None of these functions raises or reports an error: reads give the default on any
// failure, writes that fail are lost. Every call, reading ones included, creates its key when
// it does not exist.

// All 1.x versions share this key path; "1.xx" is meant literally.
inline const QString ProductKey =
    QStringLiteral("Software/Vandrel Software/Vandrel's Packwart/1.xx");

// The stored string; the default when the value is missing, not a string, or empty.
QString RegReadString(const QString &subkey, const QString &name, const QString &defaultValue);
// The stored integer is not 0; the default when the value is missing or not an integer.
bool RegReadBool(const QString &subkey, const QString &name, bool defaultValue);
qint32 RegReadInteger(const QString &subkey, const QString &name, qint32 defaultValue);
// True only when the value is a block of exactly size bytes; buffer then holds them and is
// left alone otherwise.
bool RegReadBinary(const QString &subkey, const QString &name, QByteArray &buffer, qsizetype size);
// Size of the stored value in bytes, -1 when it is missing: a block its length, an integer 4,
// a string its UTF-8 bytes plus the terminating zero the registry counts.
qint32 RegDataSize(const QString &subkey, const QString &name);

void RegWriteString(const QString &subkey, const QString &name, const QString &value);
// Writes the integer 1 or 0.
void RegWriteBool(const QString &subkey, const QString &name, bool value);
void RegWriteInteger(const QString &subkey, const QString &name, qint32 value);
void regWriteBinary(const QString &subkey, const QString &name, const QByteArray &value);

// Whether the key exists (it may hold no values).
bool regKeyExists(const QString &subkey);

// Subkeys of the product key used by several parts of the program.
inline const QString OptionsKey = QStringLiteral("Optionen");
inline const QString PresetsKey = QStringLiteral("Vorgaben");
inline const QString StatusKey = QStringLiteral("Status");
