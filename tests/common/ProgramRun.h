#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Starting the program binary under test and waiting for it.
namespace ProgramRun {

// What a run of the program left behind.
struct ProgramOutcome
{
    int exitCode = -1; // -1: crashed or did not end in time
    QString out;
    QString err;
};

// The path of the program binary that the tests start.
QString binary();
// This process's environment without any display, as cron or a service starts the program.
// QT_QPA_PLATFORM stays as the tests were started with it: "offscreen", as the README runs
// them, is one of the ways a user starts a run without a window.
QProcessEnvironment headlessEnvironment();
// Waits for a started process to end (killing it after the timeout) and collects its output.
ProgramOutcome finish(QProcess &process, int timeoutMs);
// Starts the program with args in env and waits for it as finish() does.
ProgramOutcome run(const QStringList &args, const QProcessEnvironment &env, int timeoutMs);

} // namespace ProgramRun
