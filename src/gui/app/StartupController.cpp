#include "gui/app/StartupController.h"

#include "core/settings/TSettings.h"
#include "gui/app/ErrorReport.h"
#include "gui/app/TFrmMain.h"

#include <QCoreApplication>

StartupController::StartupController(TFrmMain &window, StartupOptions options, QObject *parent)
    : QObject(parent), m_window(window), m_options(std::move(options))
{
}

void StartupController::firstIdle()
{
    if (m_done)
        return;
    m_done = true;

    m_window.ResetWindow();
    LoadSettings();
    QCoreApplication::processEvents();

    const bool hasJobFile = !m_options.jobFileArgument.isEmpty() || !m_options.runValue.isEmpty();
    if (hasJobFile) {
        const bool loaded = startJobFile();
        if (m_options.unattended) {
            // Running the archive jobs of the loaded job comes with the run driver.
            endUnattended(loaded ? ExitOk : ExitJobFileUnusable);
            return;
        }
    }
    // "/h" without a job to run would leave an invisible program nothing can end.
    if (m_window.isHidden())
        m_window.show();
    m_window.StartFolderList(Settings().RemoteDirs);
}

bool StartupController::startJobFile()
{
    const JobFileStart start = ResolveJobFileStart(m_options);
    MainMessages &messages = m_window.Messages();
    switch (start.kind) {
    case JobFileStart::Kind::None:
        return false;
    case JobFileStart::Kind::WrongSuffix:
        (void)messages.MsgSuffixFalsch.ExecuteFmt({start.file});
        return false;
    case JobFileStart::Kind::Open:
        break;
    }
    bool loaded = false;
    try {
        loaded = m_window.OpenFileInWindow(start.file);
    } catch (...) {
        // A file that cannot be opened is reported here, not by the error report.
        loaded = false;
    }
    if (!loaded)
        (void)messages.MsgDateiFehlerhaft.ExecuteFmt({start.file});
    return loaded;
}

void StartupController::endUnattended(int exitCode)
{
    QCoreApplication::exit(exitCode);
}
