#pragma once

#include "core/app/ArchiveCommand.h"

#include <QString>
#include <QStringList>

// What the command line asks of a start. The Windows switches "/a=" and "/h" keep working; on
// Linux they have the long forms "--run" and "--hidden", since an absolute path also begins
// with "/".
struct StartupOptions
{
    bool unattended = false; // "/a=" or "--run" present
    bool hidden = false;     // "/h" or "--hidden" present
    QString runValue;        // the value of "/a=" / "--run", trimmed
    QString jobFileArgument; // the first plain argument ending in ".pwk"
    bool showHelp = false;
    bool showVersion = false;
    QStringList unknownSwitches;   // "--something" we do not know
    ArchiveCommand archiveCommand; // "--list" or "--extract": a restore without a window
    bool showHistory = false;      // "--history [JOBFILE]": the history without a window
    QString historyJob;            // the job file after "--history", when one is named
    // "--notification-action ID RECORD": waits for the action of a notice another run showed.
    QString notificationId;
    QString notificationRecord;
    QString showRun;           // "--show-run RECORD": the window opens on the protocol of that run
    bool notifyAlways = false; // "--notify-always": a notification after every unattended run

    // args: the arguments without the program itself.
    static StartupOptions parse(const QStringList &args);
};

// The job file a start opens, or why it cannot.
struct JobFileStart
{
    enum class Kind
    {
        None,
        Open,
        WrongSuffix
    };
    Kind kind = Kind::None;
    QString file; // the file to open, or the wrongly named file for WrongSuffix
};

// The job file argument wins over the value of "/a="; a file without an extension gets ".pwk".
JobFileStart resolveJobFileStart(const StartupOptions &options);

// Help text of "--help".
QString startupHelpText();
