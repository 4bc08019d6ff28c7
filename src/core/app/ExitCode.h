#pragma once

#include "core/engine/JobRun.h"

// The program's exit codes, the same for an unattended backup, the archive commands and a start
// with a job file, so that one script can read them all.
enum class ExitCode : int
{
    Done = 0,
    // A backup with problem lines in its protocol; a restore that did not write every entry.
    Problems = 1,
    // The job file or archive cannot be read, the target cannot be used, the command is wrong.
    Unusable = 2,
    ArchiveNotWritten = 3,
    Cancelled = 4,
};

constexpr ExitCode exitCodeOf(JobRun::Outcome outcome)
{
    switch (outcome) {
    case JobRun::Outcome::Completed:
        return ExitCode::Done;
    case JobRun::Outcome::Problems:
        return ExitCode::Problems;
    case JobRun::Outcome::ArchiveNotWritten:
        return ExitCode::ArchiveNotWritten;
    case JobRun::Outcome::Cancelled:
        return ExitCode::Cancelled;
    }
    return ExitCode::Problems;
}
