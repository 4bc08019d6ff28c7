#pragma once

#include <QProcess>
#include <QString>

// What a run of the program binary left behind.
struct Outcome
{
    int exitCode = -1; // -1: crashed or did not end in time
    QString out;
    QString err;
};

// Waits for a started process to end (killing it after the timeout) and collects its output.
Outcome finish(QProcess &process, int timeoutMs);
