#include "core/model/FileErrors.h"

#include <QSaveFile>

PackwartError FileCreateError(const QString &path, const QString &reason)
{
    return PackwartError(
        QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(path, reason));
}

PackwartError StreamWriteError()
{
    return PackwartError(QStringLiteral("Stream-Schreibfehler"));
}

void WriteFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileCreateError(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw StreamWriteError();
}
