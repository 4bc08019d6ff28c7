/*
 * Looks up switches, values and file names in an argument list and starts other programs. The
 * lookups go from the front and stop at the first hit, so an earlier argument wins. They share the
 * rule in matchesPrefix, which FirstParamWithExt reaches through isSwitch to pass over switches.
 */
#include "core/util/CommandLine.h"

#include "core/util/TextUtils.h"

#include <QProcess>

namespace {

bool matchesPrefix(const QString &arg, const QString &prefix)
{
    // An empty prefix would otherwise equal an empty argument.
    if (prefix.isEmpty())
        return false;
    if (prefix.endsWith(u'='))
        return arg.startsWith(prefix, Qt::CaseInsensitive);
    return arg.compare(prefix, Qt::CaseInsensitive) == 0;
}

bool isSwitch(const QString &arg)
{
    return arg.startsWith(u'-') || matchesPrefix(arg, QStringLiteral("/a=")) ||
           matchesPrefix(arg, QStringLiteral("/h"));
}

// Extension of the name part only, with its dot: "/a.b/c" has none.
QString extension(const QString &arg)
{
    const qsizetype nameStart = arg.lastIndexOf(u'/') + 1;
    const qsizetype dot = arg.lastIndexOf(u'.');
    // Without any dot, dot is -1 and nameStart at least 0, so the result is empty.
    return dot >= nameStart ? arg.mid(dot) : QString();
}

} // namespace

bool HasParam(const QStringList &args, const QString &prefix)
{
    for (const QString &arg : args) {
        if (matchesPrefix(arg, prefix))
            return true;
    }
    return false;
}

QString ParamValue(const QStringList &args, const QString &prefix)
{
    for (const QString &arg : args) {
        // An empty result can also come from "/a=" with nothing behind it; HasParam tells that
        // from a missing argument.
        if (matchesPrefix(arg, prefix))
            return trimmedOfControls(arg.mid(prefix.size()));
    }
    return QString();
}

QString FirstParamWithExt(const QStringList &args, const QString &ext)
{
    if (ext.isEmpty())
        return QString();
    for (const QString &arg : args) {
        if (!isSwitch(arg) && extension(arg).compare(ext, Qt::CaseInsensitive) == 0)
            return arg;
    }
    return QString();
}

bool RunProgram(const QString &program, const QStringList &arguments, bool wait)
{
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!wait)
        return process.startDetached();
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    // Waits without a time limit. The exit code is not looked at: true means only that the program
    // was started.
    process.waitForFinished(-1);
    return true;
}
