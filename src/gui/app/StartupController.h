#pragma once

#include "core/app/StartupOptions.h"

#include <QObject>

class TFrmMain;
class RunDriver;

// What happens at the main window's first idle moment: settings, the job file named on the
// command line and, with "/a=", the unattended run and the end of the program. A start without
// a display never gets here: it runs with RunUnattendedWithoutDisplay.
class StartupController : public QObject
{
    Q_OBJECT

public:
    StartupController(TFrmMain &window, RunDriver &driver, StartupOptions options,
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
    RunDriver &m_driver;
    StartupOptions m_options;
    bool m_done = false;
    int m_exitCodeWhenClosed = 0;
};
