#include "gui/app/StartupController.h"

#include "core/engine/ProtocolTexts.h"
#include "core/engine/TProtocolList.h"
#include "core/settings/TSettings.h"
#include "gui/app/ErrorReport.h"
#include "gui/app/TFrmMain.h"
#include "gui/app/TRunDriver.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Share of the window's width the job side gets until window states are kept.
constexpr int DefaultSplitterPercent = 35;

// The protocol of an unattended run without a display: the summary, then one line per entry
// with action, verification, source file and archive, separated by tabs for scripts.
void WriteProtocol(QTextStream &&out, const TProtocolList &protocol)
{
    out << "Protokoll der letzten Aktion: "
        << ProtocolSummary(protocol.PackedFiles, protocol.VerifiedFiles, protocol.Problems) << '\n';
    for (qsizetype row = 0; row < protocol.Count(); ++row) {
        const TProtocolEntry *entry = protocol.At(row);
        out << ActionText(entry->Action) << '\t' << VerifyText(entry->Verified) << '\t'
            << entry->SourceFile << '\t' << entry->ZipFile << '\n';
    }
}

} // namespace

StartupController::StartupController(TFrmMain &window, TRunDriver &driver, StartupOptions options,
                                     bool headless, QObject *parent)
    : QObject(parent), m_window(window), m_driver(driver), m_options(std::move(options)),
      m_headless(headless)
{}

void StartupController::firstIdle()
{
    if (m_done)
        return;
    m_done = true;

    m_window.SetSplitterPercent(DefaultSplitterPercent);
    m_window.ResetWindow();
    LoadSettings();
    QCoreApplication::processEvents();

    const bool hasJobFile = !m_options.jobFileArgument.isEmpty() || !m_options.runValue.isEmpty();
    if (hasJobFile) {
        const bool loaded = startJobFile();
        if (m_options.unattended) {
            if (!loaded) {
                endUnattended(ExitJobFileUnusable);
                return;
            }
            runUnattended();
            if (m_exitCodeWhenClosed != ExitProblems || m_headless)
                return;
            // The verification found problems: the window stays open on the protocol page.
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

void StartupController::runUnattended()
{
    TRunDriver::Outcome outcome = TRunDriver::Outcome::Completed;
    try {
        outcome = m_driver.AcZipAlleExecute();
    } catch (...) {
        ErrorReport::reportCurrentException();
        endUnattended(ExitArchiveNotWritten);
        return;
    }
    if (m_headless && outcome != TRunDriver::Outcome::Cancelled)
        WriteProtocol(QTextStream(stdout), ProtocolList());
    switch (outcome) {
    case TRunDriver::Outcome::Completed:
        endUnattended(ExitOk);
        break;
    case TRunDriver::Outcome::Cancelled:
        endUnattended(ExitCancelled);
        break;
    case TRunDriver::Outcome::WriteFailed:
        endUnattended(ExitArchiveNotWritten);
        break;
    case TRunDriver::Outcome::Problems:
        m_exitCodeWhenClosed = ExitProblems;
        if (m_headless)
            endUnattended(ExitProblems);
        break;
    }
}

void StartupController::endUnattended(int exitCode)
{
    QCoreApplication::exit(exitCode);
}
