#pragma once

#include "core/app/StartupOptions.h"

#include <QObject>

class TFrmMain;

// What happens at the main window's first idle moment: settings, the job file named on the
// command line and, with "/a=", the unattended run and the end of the program.
class StartupController : public QObject
{
    Q_OBJECT

public:
    // Exit codes of a start that ends by itself.
    enum ExitCode { ExitOk = 0, ExitJobFileUnusable = 2 };

    StartupController(TFrmMain &window, StartupOptions options, QObject *parent = nullptr);

    // Runs once, from the event loop, after the window was shown (or kept hidden).
    void firstIdle();

private:
    // Opens the job file of the command line; true when it was read completely.
    bool startJobFile();
    void endUnattended(int exitCode);

    TFrmMain &m_window;
    StartupOptions m_options;
    bool m_done = false;
};
