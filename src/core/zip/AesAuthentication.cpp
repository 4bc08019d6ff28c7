/*
 * Checks a password against an AES-encrypted archive entry and confirms that its stored data is
 * unchanged, without decrypting it. The data is read in one forward pass: salt, password check,
 * encrypted content, authentication code.
 */
#include "core/zip/AesAuthentication.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>

#include <vector>

namespace {

constexpr int KeyIterations = 1000;
constexpr qint64 PasswordCheckLength = 2;
constexpr qint64 CodeLength = 10;
constexpr qint64 ReadChunk = 64 * 1024;

} // namespace

bool AesAuthentication::verify(QFile &archive, quint64 dataStart, quint64 storedSize, int strength,
                               const QByteArray &password)
{
    if (strength < 1 || strength > 3)
        return false;
    // Strength 1 gives an 8-byte salt and 16-byte keys, strength 3 a 16-byte salt and 32-byte
    // keys.
    const qint64 saltLength = 4 * (strength + 1);
    const qint64 keyLength = 8 * (strength + 1);
    const quint64 overhead = quint64(saltLength + PasswordCheckLength + CodeLength);
    // An entry shorter than its fixed parts must stop here, since the unsigned subtraction for
    // left would wrap around.
    if (storedSize < overhead || !archive.seek(qint64(dataStart)))
        return false;
    const QByteArray head = archive.read(saltLength + PasswordCheckLength);
    if (head.size() != saltLength + PasswordCheckLength)
        return false;
    // The derived bytes are the key of the cipher, the key of the authentication code and the
    // password check, in this order.
    const QByteArray derived = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha1, password, head.left(saltLength), KeyIterations,
        quint64(2 * keyLength + PasswordCheckLength));
    // Two bytes let about one wrong password in 65536 pass, so a match only spares reading the
    // content for most wrong ones; the authentication code decides.
    if (derived.size() != 2 * keyLength + PasswordCheckLength ||
        derived.right(PasswordCheckLength) != head.right(PasswordCheckLength))
        return false;
    QMessageAuthenticationCode code(QCryptographicHash::Sha1, derived.mid(keyLength, keyLength));
    quint64 left = storedSize - overhead;
    std::vector<char> buffer(static_cast<size_t>(ReadChunk));
    while (left > 0) {
        const qint64 wanted = qint64(qMin<quint64>(left, quint64(ReadChunk)));
        const qint64 count = archive.read(buffer.data(), wanted);
        if (count <= 0)
            return false;
        code.addData(buffer.data(), count);
        left -= quint64(count);
    }
    const QByteArray stored = archive.read(CodeLength);
    // HMAC-SHA1 yields 20 bytes, of which the entry stores the first ten.
    return stored.size() == CodeLength && code.result().left(CodeLength) == stored;
}
