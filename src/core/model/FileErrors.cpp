/*
 * Builds the German errors for files that cannot be created or written, and turns a failed
 * replacement into one of the two.
 */
#include "core/model/FileErrors.h"

#include "core/util/FileReplacer.h"

PackwartError fileCreateError(const QString &path, const QString &reason)
{
    return PackwartError(
        QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(path, reason));
}

PackwartError streamWriteError(const QString &reason)
{
    // The reason (a full disk, mostly) is what the user can act on.
    const QString text = QStringLiteral("Stream-Schreibfehler");
    return PackwartError(reason.isEmpty() ? text : text + QStringLiteral(": ") + reason);
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const FileReplacer::Result result = FileReplacer::replace(path, bytes);
    // Tested before the general check, which would otherwise report a file that could not be
    // created as a stream write error.
    if (result.outcome == FileReplacer::Outcome::CreateFailed)
        throw fileCreateError(path, result.reason);
    if (!result.ok())
        throw streamWriteError(result.reason);
}
