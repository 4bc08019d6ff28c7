#include "core/app/StartupOptions.h"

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

// The value of "--run=FILE" or "--run FILE"; null when the switch is absent.
QString longRunValue(const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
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
    options.hidden = args.contains(HiddenSwitch, Qt::CaseInsensitive) || args.contains(LongHidden);
    if (HasParam(args, RunSwitch)) {
        options.unattended = true;
        options.runValue = ParamValue(args, RunSwitch);
    } else if (const QString value = longRunValue(args); !value.isNull()) {
        options.unattended = true;
        options.runValue = ParamValue({RunSwitch + value}, RunSwitch);
    }

    // The value after "--run" is the file to run, not the plain job file argument.
    QStringList plain = args;
    const qsizetype runAt = args.indexOf(LongRun);
    if (runAt >= 0 && runAt + 1 < plain.size())
        plain.remove(runAt + 1);
    options.jobFileArgument = FirstParamWithExt(plain, JobSuffix);
    if (options.jobFileArgument.isEmpty())
        options.jobFileArgument = FirstParamWithExt(plain, ZipSuffix);

    for (const QString &arg : args) {
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            options.showHelp = true;
        else if (arg == QLatin1String("--version"))
            options.showVersion = true;
        else if (arg.startsWith(QLatin1String("--")) && arg != LongRun && arg != LongHidden &&
                 !arg.startsWith(LongRun + QLatin1Char('=')))
            options.unknownSwitches.append(arg);
    }
    return options;
}

JobFileStart ResolveJobFileStart(const StartupOptions &options)
{
    QString file = options.jobFileArgument;
    if (file.isEmpty())
        file = options.runValue;
    if (file.isEmpty())
        return {};

    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {JobFileStart::Kind::Open, file + JobSuffix};
    const QString suffix = name.mid(dot).toLower();
    // Only a plain argument may name a zip file: a run needs a job file.
    const bool shownZip = suffix == ZipSuffix && file == options.jobFileArgument;
    if (suffix != JobSuffix && !shownZip)
        return {JobFileStart::Kind::WrongSuffix, file};
    return {JobFileStart::Kind::Open, file};
}

QString StartupHelpText()
{
    return QStringLiteral(
        "Aufruf: packwart [Optionen] [Datei.pwk]\n"
        "\n"
        "  Datei.pwk            die Packwart-Datei beim Start öffnen\n"
        "  /a=DATEI, --run DATEI, --run=DATEI\n"
        "                       alle Zip-Archive der Packwart-Datei sichern und beenden\n"
        "  /h, --hidden         das Hauptfenster nicht anzeigen\n"
        "  --help               diese Hilfe anzeigen\n"
        "  --version            die Programmversion anzeigen\n");
}
