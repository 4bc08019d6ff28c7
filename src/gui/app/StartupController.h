#pragma once

#include "core/app/StartupOptions.h"

#include <QObject>

class TFrmMain;
class TRunDriver;

// What happens at the main window's first idle moment: settings, the job file named on the
// command line and, with "/a=", the unattended run and the end of the program.
class StartupController : public QObject
{
    Q_OBJECT

public:
    // Exit codes of a start that ends by itself.
    enum ExitCode
    {
        ExitOk = 0,
        ExitProblems = 1,        // written, but verification found problems or files were left out
        ExitJobFileUnusable = 2, // the job file could not be run
        ExitArchiveNotWritten = 3, // an archive could not be written
        ExitCancelled = 4,
    };

    // headless: no display; the protocol goes to standard output instead of the window.
    StartupController(TFrmMain &window, TRunDriver &driver, StartupOptions options, bool headless,
                      QObject *parent = nullptr);

    // Runs once, from the event loop, after the window was shown (or kept hidden).
    void firstIdle();
    // The exit code once the user closes a window that an unattended run left open.
    int exitCodeWhenClosed() const { return m_exitCodeWhenClosed; }

private:
    // Opens the job file of the command line; true when it was read completely.
    bool startJobFile();
    void runUnattended();
    void endUnattended(int exitCode);

    TFrmMain &m_window;
    TRunDriver &m_driver;
    StartupOptions m_options;
    bool m_headless;
    bool m_done = false;
    int m_exitCodeWhenClosed = ExitOk;
};
