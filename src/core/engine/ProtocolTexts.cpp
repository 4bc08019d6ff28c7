/*
 * Turns the codes and counters of the protocol into the German texts, the sort rank and the cell
 * styles that the table and the listing show. The functions keep no state of a run: the result
 * depends on the arguments alone. A new action or verify code needs its place here in each
 * function that tells codes apart, or it falls to the defaults.
 */
#include "core/engine/ProtocolTexts.h"

#include "core/engine/ProtocolList.h"
#include "core/engine/TProtocolEntry.h"

#include <array>

namespace {

constexpr quint32 White = 0xFFFFFF;
constexpr quint32 Black = 0x000000;
constexpr quint32 Grey = 0x808080;

} // namespace

QString actionText(quint8 action)
{
    switch (action) {
    case paAdded:
        return QStringLiteral("hinzugefügt");
    case paUpdated:
        return QStringLiteral("aktualisiert");
    case paRetention:
        return QStringLiteral("Aufbewahrung");
    // Problem lines end here too, as paNone has no case of its own.
    default:
        return QStringLiteral("<unbekannt>");
    }
}

QString verifyText(quint8 verifyCode)
{
    // The code is the index, so the order of the texts must follow the numeric values of the
    // verify codes; a text put in between would shift the meaning of those after it. Being static,
    // the strings are built once.
    static const std::array<QString, 9> texts{
        QStringLiteral("FEHLER!"),
        QStringLiteral("Original: Lesefehler!"),
        QStringLiteral("Zip-Datei: Lesesfehler!"),
        QStringLiteral("nicht gefunden!"),
        QStringLiteral("Zip-Archiv: Lesefehler!"),
        QStringLiteral("OK"),
        QStringLiteral("nein"),
        QStringLiteral("<unbekannt>"),
        QStringLiteral("Zip-Archiv: Schreibfehler!"),
    };
    // A code past the end of the table gives a null string, not the text for unknown.
    return verifyCode < texts.size() ? texts[verifyCode] : QString();
}

QString protocolSummary(int packedFiles, int verifiedFiles, int verifiedProblems, int otherProblems,
                        bool cancelled, int skippedLinks)
{
    // The packed files are named even when there are none; the other parts appear only when their
    // count is above zero or the run was cancelled.
    QString text = QStringLiteral("Dateien gepackt: %1").arg(packedFiles);
    if (verifiedFiles > 0)
        text += QStringLiteral(";  überprüfte Dateien: %1, davon vermutlich fehlerhaft: %2")
                    .arg(verifiedFiles)
                    .arg(verifiedProblems);
    if (otherProblems > 0)
        text += QStringLiteral(";  Probleme: %1").arg(otherProblems);
    if (skippedLinks > 0)
        text += QStringLiteral(";  Links ohne Ziel übersprungen: %1").arg(skippedLinks);
    if (cancelled)
        text += QStringLiteral(";  ") + runCancelledText();
    return text;
}

QString protocolSummary(const ProtocolList &protocol)
{
    // The verified problems are taken out of the total, so none is named twice: 5 problems with 2
    // among the verified files read as 2 there and 3 under "Probleme".
    return protocolSummary(protocol.PackedFiles, protocol.VerifiedFiles, protocol.VerifiedProblems,
                           protocol.Problems - protocol.VerifiedProblems, protocol.Cancelled,
                           protocol.SkippedLinks);
}

int verifySortRank(quint8 verifyCode)
{
    // An archive that was not written is the gravest problem of all; every other code keeps
    // its numeric place.
    return verifyCode == vcArchiveNotWritten ? -1 : int(verifyCode);
}

QString runCancelledText()
{
    return QStringLiteral("Vorgang abgebrochen, das Zip-Archiv ist unverändert.");
}

QString protocolLoadingText()
{
    return QStringLiteral("Protokoll wird geladen ...");
}

QString verifyingArchiveText()
{
    return QStringLiteral("Erstelles Zip-Archiv verifizieren ...");
}

QString verifyingFileText(const QString &storedName)
{
    // Shows the file name without its folders: for "a/b/c.txt" the last slash is at 3, and the
    // text from 4 on is "c.txt". Without a slash lastIndexOf gives -1, and mid(0) keeps the whole
    // name.
    return QStringLiteral("Verifiziere ") +
           storedName.mid(storedName.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<VerifyCellStyle> verifyCellStyleFor(quint8 verifyCode)
{
    switch (verifyCode) {
    // Codes that share a style are told apart in the table by the text of verifyText alone.
    case vcMismatch:
    case vcArchiveNotWritten:
        return VerifyCellStyle{0xFF0000, White, true, false};
    case vcSourceReadError:
    case vcExtractError:
        return VerifyCellStyle{0xFF8000, White, false, false};
    case vcNotFound:
    case vcArchiveError:
        return VerifyCellStyle{0xFFA500, Black, false, false};
    case vcOk:
        return VerifyCellStyle{0x32CD32, Black, false, false};
    case vcNotVerified:
        return VerifyCellStyle{White, Grey, false, false};
    case vcPending:
        return VerifyCellStyle{White, Black, false, true};
    default:
        // Without a style the model returns no value for the colour and font roles.
        return std::nullopt;
    }
}
