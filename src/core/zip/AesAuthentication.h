#pragma once

#include <QByteArray>
#include <QtGlobal>

class QFile;

// Checks the authentication code of a WinZip AES entry against its encrypted data as stored.
// AE-2 entries carry no CRC, and libzip 1.7 still checks the 0 they hold in its place, so that
// its own check cannot tell a good entry from a damaged one; this check does not depend on it.
class AesAuthentication
{
public:
    // strength: 1, 2 or 3 (AES-128, -192, -256); dataStart and storedSize: where the entry's
    // data (salt, password check, encrypted data, authentication code) lies in the archive.
    // False when the password does not fit or the code differs, also when the data cannot be read.
    [[nodiscard]] static bool verify(QFile &archive, quint64 dataStart, quint64 storedSize,
                                     int strength, const QByteArray &password);
};
