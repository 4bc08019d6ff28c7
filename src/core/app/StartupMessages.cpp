/*
 * Holds the German start-up messages as a title and lines, and joins them to a single line for
 * output without a window. The texts keep their "%s" until messageLine puts the arguments in, so
 * the caller must pass them in the order of the places.
 */
#include "core/app/StartupMessages.h"

#include "core/app/ProgramTitle.h"

namespace {

const QString ErrorTitle = QStringLiteral("Fehler!");

} // namespace

StartupMessage msgWrongVersionText()
{
    return {ErrorTitle,
            {QStringLiteral("Die Packwart-Datei wurde von einer"),
             QStringLiteral("aktuelleren Version diese Programms erstellt"),
             QStringLiteral("und kann daher von dieser Version nicht"),
             QStringLiteral("verarbeitet werden."), QString()}};
}

StartupMessage msgSuffixFalschText()
{
    return {ErrorTitle,
            {QStringLiteral("Mit Aufrufparameter \"/a\" können nur Dateien"),
             QStringLiteral("mit der Endung \".pwk\" angegeben werden!"), QString(),
             QStringLiteral("Es wurde aber folgende Datei angegeben:"), QStringLiteral("%s")}};
}

StartupMessage msgDateiFehlerhaftText()
{
    return {ErrorTitle,
            {QStringLiteral("Die mit dem Aufrufparamter \"/a\" angegebene Datei"),
             QStringLiteral("\"%s\""),
             QStringLiteral("ist entweder nicht vorhanden, keine PWK-Datei,"),
             QStringLiteral("ist beschädigt oder aus einem anderen Grund"),
             QStringLiteral("nicht lesbar."), QString(),
             QStringLiteral("Es wurde daher keine Sicherung durchgeführt!")}};
}

StartupMessage msgReadErrorText()
{
    return {applicationTitle(), {QStringLiteral("on EReadError: %s")}};
}

QString messageLine(const StartupMessage &message, const QStringList &arguments)
{
    QString text;
    for (const QString &line : message.lines) {
        // Empty lines only space out the text of a dialog; skipping them avoids double blanks, so
        // "A", "", "B" becomes "A B".
        if (line.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += line;
    }
    qsizetype from = 0;
    for (const QString &argument : arguments) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        // Surplus arguments are dropped, and a "%s" without an argument stays in the text.
        if (at < 0)
            break;
        text.replace(at, 2, argument);
        // The search goes on behind the inserted text, so a file name that contains "%s" is not
        // filled in turn: 5 characters inserted at 10 move the start to 15.
        from = at + argument.size();
    }
    return message.title + QStringLiteral(": ") + text;
}
