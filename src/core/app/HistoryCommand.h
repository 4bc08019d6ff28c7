#pragma once

#include <QString>

class QTextStream;

// "packwart --history [JOBFILE]": the runs of the history, newest first, one line each with
// start, end, exit code, job file, host, summary and the run's name for "--show-run",
// separated by tabs. Damaged records are named on err and left out. Needs no display.
int runHistoryCommand(const QString &jobFile, QTextStream &out, QTextStream &err);
