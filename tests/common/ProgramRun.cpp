/*
 * Starts the tested program and turns a finished process into exit code and decoded output; run()
 * ends in finish(), which a test can also call on a process it started itself.
 */
#include "common/ProgramRun.h"

namespace ProgramRun {

QString binary()
{
    return QStringLiteral(PACKWART_BINARY);
}

QProcessEnvironment headlessEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

ProgramOutcome finish(QProcess &process, int timeoutMs)
{
    if (!process.waitForFinished(timeoutMs)) {
        // The second wait reaps the killed process; the returned default outcome has exit code -1
        // and no output.
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

ProgramOutcome run(const QStringList &args, const QProcessEnvironment &env, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(binary(), args);
    return finish(process, timeoutMs);
}

} // namespace ProgramRun
