#include "gui/app/StartupController.h"

#include "core/app/ExitCode.h"
#include "core/app/RunAftermath.h"
#include "core/engine/ProtocolList.h"
#include "core/settings/TSettings.h"
#include "gui/app/ErrorReport.h"
#include "gui/app/RunDriver.h"
#include "gui/app/RunFollowUp.h"
#include "gui/app/TFrmMain.h"
#include "gui/util/DialogPlacement.h"
#include "gui/util/TExtDialog.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// An unattended run never waits on a person: its messages go to standard error (the protocol
// records what went wrong with the archives), and a question takes its safe answer.
int answerWithoutWaiting(TExtDialog::Message &message)
{
    QTextStream(stderr) << message.title << QStringLiteral(": ")
                        << QString(message.text).replace(QLatin1Char('\n'), QLatin1Char(' '))
                        << '\n';
    return message.escapeResult != 0 ? message.escapeResult : message.defaultResult();
}

} // namespace

StartupController::StartupController(TFrmMain &window, RunDriver &driver, StartupOptions options,
                                     QObject *parent)
    : QObject(parent), m_window(window), m_driver(driver), m_options(std::move(options))
{}

void StartupController::firstIdle()
{
    if (m_done)
        return;
    m_done = true;

    // Messages of the start (a wrong suffix, a damaged job file) are centred on the window.
    waitUntilPlaced(&m_window);
    m_window.RestoreSplitter();
    m_window.ResetWindow();
    LoadSettings();
    m_window.createHistoryMenu();
    QCoreApplication::processEvents();

    if (m_options.unattended)
        TExtDialog::setMessageHandler(answerWithoutWaiting);
    const bool hasJobFile = !m_options.jobFileArgument.isEmpty() || !m_options.runValue.isEmpty();
    if (hasJobFile) {
        const bool loaded = startJobFile();
        if (m_options.unattended) {
            if (!loaded) {
                endUnattended(int(ExitCode::Unusable));
                return;
            }
            runUnattended();
            if (m_exitCodeWhenClosed == 0)
                return;
            // The verification found problems: the window stays open on the protocol page, and
            // from now on a person reads its messages.
            TExtDialog::setMessageHandler({});
        }
    }
    if (!m_options.unattended)
        m_window.followUp().checkAtStart(m_options.showRun);
    // "/h" without a job to run would leave an invisible program nothing can end.
    if (m_window.isHidden())
        m_window.show();
    m_window.focusArchiveList();
    m_window.startFolderList(settings().RemoteDirs);
}

bool StartupController::startJobFile()
{
    const JobFileStart start = resolveJobFileStart(m_options);
    MainMessages &messages = m_window.messages();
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
    // A zip archive was only to be shown, and its own message said why it could not be: the
    // job file's message would speak of a backup that nobody asked for.
    const bool zipArchive = start.file.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
    if (!loaded && !zipArchive)
        (void)messages.MsgDateiFehlerhaft.ExecuteFmt({start.file});
    return loaded;
}

void StartupController::runUnattended()
{
    RunDriver::Outcome outcome = RunDriver::Outcome::Completed;
    m_driver.setUnattended(true);
    try {
        outcome = m_driver.AcZipAlleExecute();
        (void)RunAftermath::notify(m_driver.lastRecord(), QCoreApplication::applicationFilePath(),
                                   m_options.notifyAlways);
    } catch (...) {
        ErrorReport::reportCurrentException();
        endUnattended(int(exitCodeOf(RunDriver::Outcome::ArchiveNotWritten)));
        return;
    }
    // Problems the protocol page shows keep the window open for the user; the code is kept for
    // the moment the user closes it.
    if (protocolList().ProblemFlag && outcome == RunDriver::Outcome::Problems)
        m_exitCodeWhenClosed = int(exitCodeOf(outcome));
    else
        endUnattended(int(exitCodeOf(outcome)));
}

void StartupController::endUnattended(int exitCode)
{
    QCoreApplication::exit(exitCode);
}
