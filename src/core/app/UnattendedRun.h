#pragma once

#include "core/app/StartupOptions.h"

class QTextStream;

// An unattended run ("/a=", "--run") without a display: needs a QCoreApplication and nothing
// of the window system. Loads the job file, runs all its archive jobs with the progress on
// standard error, writes the protocol to out and returns the exit code: 0 all written, 1
// problems, 2 the job file could not be run, 3 an archive was not written, 4 cancelled.
int runUnattendedWithoutDisplay(const StartupOptions &options, QTextStream &out, QTextStream &err);

// The message of a start with "/a=", "--run" or "--run=" but no file to run.
QString missingRunFileText();
