/*
 * Turns an errno value into a German sentence through a fixed table, with the C library's message
 * as the fallback, and supplies one further text for a folder found inside itself, which takes no
 * error number.
 */
#include "core/util/SystemErrorText.h"

#include <cerrno>
#include <cstring>

QString systemErrorText(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("Der Datenträger ist voll.");
    case EDQUOT:
        return QStringLiteral("Das Speicherkontingent ist erschöpft.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Keine Berechtigung.");
    case ENOENT:
        return QStringLiteral("Datei oder Ordner nicht gefunden.");
    case EROFS:
        return QStringLiteral("Das Dateisystem ist schreibgeschützt.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Pfad ist zu lang.");
    case ELOOP:
        return QStringLiteral("Zu viele Verweise im Pfad.");
    case EFBIG:
        return QStringLiteral("Die Datei ist zu groß für das Dateisystem.");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner.");
    default:
        // strerror answers in the encoding of the process locale and may reuse its buffer, so the
        // text is converted into a QString at once.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString folderInsideItselfText()
{
    return QStringLiteral("Der Ordner enthält sich selbst.");
}
