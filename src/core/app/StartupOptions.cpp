/*
 * Reads the command line into StartupOptions and then decides which file the start opens. parse
 * only collects: it reports unknown switches and keeps the run value and the plain file argument
 * apart, without judging them. resolveJobFileStart works on that result, picks one of the two
 * names and checks its extension, so it must come after parse.
 */
#include "core/app/StartupOptions.h"

#include "core/app/RunAftermath.h"
#include "core/util/CommandLine.h"

#include <QFileInfo>

namespace {

const QString RunSwitch = QStringLiteral("/a=");
const QString HiddenSwitch = QStringLiteral("/h");
const QString LongRun = QStringLiteral("--run");
const QString LongHidden = QStringLiteral("--hidden");
const QString JobSuffix = QStringLiteral(".pwk");
// A zip file named on the command line is shown by itself.
const QString ZipSuffix = QStringLiteral(".zip");
const QString HistorySwitch = QStringLiteral("--history");
// This constant and the next are set during static initialisation. The functions called build
// their text from literals, so it does not matter whether the constants of RunAftermath.cpp exist
// yet.
const QString notificationActionSwitch = RunAftermath::notificationActionSwitch();
const QString showRunSwitch = RunAftermath::showRunSwitch();
const QString NotifyAlwaysSwitch = QStringLiteral("--notify-always");

// The argument after a switch that takes one; null when the switch is absent or last.
QString valueAfter(const QStringList &args, const QString &name, qsizetype offset = 1)
{
    // Only the first occurrence of the switch counts. For "--notification-action 7 r1", offset 1
    // gives "7" and offset 2 gives "r1"; if "r1" is left out, offset 2 gives null.
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + offset < args.size() ? args.at(at + offset) : QString();
}

// The value of "--run=FILE" or "--run FILE"; null when the switch is absent.
QString longRunValue(const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // As the last argument, "--run" still gives a non-null value, so parse treats the start as
        // unattended instead of ignoring the switch. The first "--run" in either form wins.
        if (arg == LongRun)
            return i + 1 < args.size() ? args.at(i + 1) : QStringLiteral("");
        if (arg.startsWith(LongRun + QLatin1Char('=')))
            return arg.mid(LongRun.size() + 1);
    }
    return {};
}

} // namespace

StartupOptions StartupOptions::parse(const QStringList &args)
{
    StartupOptions options;
    // The short switch is accepted in either case, "/H" as well as "/h"; the long one only in
    // lower case.
    options.hidden = args.contains(HiddenSwitch, Qt::CaseInsensitive) || args.contains(LongHidden);
    // "/a=" goes first: when it is present, the value of "--run" is not read at all.
    if (HasParam(args, RunSwitch)) {
        options.unattended = true;
        options.runValue = ParamValue(args, RunSwitch);
    } else if (const QString value = longRunValue(args); !value.isNull()) {
        options.unattended = true;
        // The value is put back into the "/a=" form so that ParamValue treats it just like the
        // short switch.
        options.runValue = ParamValue({RunSwitch + value}, RunSwitch);
    }

    // The value after "--run" is the file to run, not the plain job file argument.
    QStringList plain = args;
    // Only the separate form has its file in an argument of its own; "--run=FILE" has nothing to
    // take out. plain is still an exact copy of args here, so the index fits both lists.
    const qsizetype runAt = args.indexOf(LongRun);
    if (runAt >= 0 && runAt + 1 < plain.size())
        plain.remove(runAt + 1);
    // resolveJobFileStart prefers this argument to the run value, so a second job file on the
    // command line replaces the one given to "--run".
    options.jobFileArgument = FirstParamWithExt(plain, JobSuffix);
    // A zip file can only be shown, never run: it must not take the place of the job to run.
    if (options.jobFileArgument.isEmpty() && !options.unattended)
        options.jobFileArgument = FirstParamWithExt(plain, ZipSuffix);

    options.showHistory = args.contains(HistorySwitch);
    // A following switch is not taken for a job file: "--history --hidden" leaves historyJob
    // empty, which lists the runs of all jobs.
    if (const QString job = valueAfter(args, HistorySwitch);
        !job.isNull() && !job.startsWith(QLatin1String("--")))
        options.historyJob = job;
    options.notificationId = valueAfter(args, notificationActionSwitch);
    options.notificationRecord = valueAfter(args, notificationActionSwitch, 2);
    options.showRun = valueAfter(args, showRunSwitch);
    options.notifyAlways = args.contains(NotifyAlwaysSwitch);

    // Only arguments that begin with "--" can be reported as unknown; something like "-x" or "/x"
    // passes without a word. A new long switch must be added to this condition too, or it ends up
    // in unknownSwitches although it is handled.
    for (const QString &arg : args) {
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            options.showHelp = true;
        else if (arg == QLatin1String("--version"))
            options.showVersion = true;
        else if (arg.startsWith(QLatin1String("--")) && arg != LongRun && arg != LongHidden &&
                 !arg.startsWith(LongRun + QLatin1Char('=')) && !ArchiveCommand::isOwnSwitch(arg) &&
                 arg != HistorySwitch && arg != notificationActionSwitch && arg != showRunSwitch &&
                 arg != NotifyAlwaysSwitch)
            options.unknownSwitches.append(arg);
    }
    options.archiveCommand = ArchiveCommand::parse(args);
    return options;
}

// Returns Kind::None when neither a plain argument nor a run value names a file. Whether the file
// exists is not checked here.
JobFileStart resolveJobFileStart(const StartupOptions &options)
{
    QString file = options.jobFileArgument;
    if (file.isEmpty())
        file = options.runValue;
    if (file.isEmpty())
        return {};

    // Only the file name is searched for a dot, so a folder such as "backup.d" does not count as
    // an extension: "backup.d/job" becomes "backup.d/job.pwk".
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {JobFileStart::Kind::Open, file + JobSuffix};
    // Lower case is used for the comparison only: "JOB.PWK" is accepted and opened under its own
    // spelling. A name that ends in a dot gives the suffix "." and so WrongSuffix.
    const QString suffix = name.mid(dot).toLower();
    // Only a plain argument may name a zip file: a run needs a job file.
    const bool shownZip = suffix == ZipSuffix && file == options.jobFileArgument;
    // With "--run x.zip" the plain argument is empty, so shownZip is false and the result is
    // WrongSuffix; "x.zip" by itself is opened.
    if (suffix != JobSuffix && !shownZip)
        return {JobFileStart::Kind::WrongSuffix, file};
    return {JobFileStart::Kind::Open, file};
}

QString startupHelpText()
{
    // "--notification-action" is left out of the help, as the program passes it to itself.
    return QStringLiteral(
        "Aufruf: packwart [Optionen] [Datei.pwk]\n"
        "\n"
        "  Datei.pwk            die Packwart-Datei beim Start öffnen\n"
        "  /a=DATEI, --run DATEI, --run=DATEI\n"
        "                       alle Zip-Archive der Packwart-Datei sichern und beenden\n"
        "  /h, --hidden         das Hauptfenster nicht anzeigen\n"
        "  --notify-always      nach jeder Sicherung ohne Fenster benachrichtigen (sonst nur\n"
        "                       nach Problemen und Fehlern)\n"
        "  Rückgabewerte: 0 alles gesichert (und verifiziert, wo verlangt), 1 gesichert,\n"
        "  aber mit Problemen (siehe Protokoll), 2 Packwart-Datei nicht nutzbar, 3 ein\n"
        "  Zip-Archiv nicht geschrieben, 4 abgebrochen; ältere datierte Ordner löscht nur\n"
        "  ein Lauf, der alles gesichert hat\n"
        "\n"
        "Wiederherstellen ohne Fenster:\n"
        "  --list ARCHIV.zip    den Inhalt zeigen: eine Zeile mit der Summe, dann je Datei\n"
        "                       Name, Datum, Größe, Faktor, gepackt und Pfad (Tabulatoren)\n"
        "  --extract ARCHIV.zip --to ORDNER [MUSTER ...]\n"
        "                       Dateien extrahieren, alle oder die zu den Mustern passenden\n"
        "  --overwrite          vorhandene Dateien ohne Nachfrage überschreiben (sonst\n"
        "                       bleiben sie und werden aufgeführt)\n"
        "  --skip-older         ältere Dateien im Zip-Archiv nicht extrahieren\n"
        "  --no-paths           ohne Pfadangaben, alle Dateien direkt in den Zielordner\n"
        "  --password-file DATEI\n"
        "                       das Kennwort aus der ersten Zeile der Datei (sonst wird es\n"
        "                       am Terminal ohne Anzeige erfragt, nie auf der Befehlszeile)\n"
        "  Rückgabewerte: 0 alles extrahiert, 1 nicht alle Dateien extrahiert (auf der\n"
        "  Fehlerausgabe mit Grund), 2 Zip-Archiv nicht lesbar oder Zielordner nicht\n"
        "  nutzbar, 4 abgebrochen (SIGINT/SIGTERM/SIGHUP; keine halb geschriebene Datei)\n"
        "\n"
        "Verlauf:\n"
        "  --history [DATEI.pwk]\n"
        "                       die letzten Sicherungsläufe zeigen (alle oder die einer\n"
        "                       Packwart-Datei): je Lauf Beginn, Ende, Rückgabewert,\n"
        "                       Packwart-Datei, Rechner und Zusammenfassung (Tabulatoren)\n"
        "  --show-run LAUF      das Fenster mit dem Protokoll dieses Laufs öffnen\n"
        "\n"
        "  --help               diese Hilfe anzeigen\n"
        "  --version            die Programmversion anzeigen\n");
}
