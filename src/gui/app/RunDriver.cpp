/*
 * Carries out backup runs started from the main window. Both kinds of run reset the counters, lock
 * the window, hand a JobRun to a worker thread through runInBackground() and end in finish(),
 * which records and reports the result. Questions from the run come back to the window's thread
 * through m_queued. A close during the run becomes a cancel request, and the window closes after
 * the run is over. m_run is kept beyond the worker because finish() reads its messages.
 */
#include "gui/app/RunDriver.h"

#include "core/app/ExitCode.h"
#include "core/app/RunAftermath.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTexts.h"
#include "core/engine/QueuedRunObserver.h"
#include "core/engine/RunObserver.h"
#include "core/model/LastBackupRegister.h"
#include "core/settings/TSettings.h"
#include "core/util/WorkerThread.h"
#include "gui/app/TFrmMain.h"
#include "gui/engine/ProtocolPage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

// Keeps the main window locked for the time of a run and unlocks it whatever happens.
class WindowLock
{
public:
    explicit WindowLock(TFrmMain &window) : m_window(window) { m_window.setEnabled(false); }
    ~WindowLock() { m_window.setEnabled(true); }
    WindowLock(const WindowLock &) = delete;
    WindowLock &operator=(const WindowLock &) = delete;

private:
    TFrmMain &m_window;
};

// The single %s takes the whole text, which is known only when the notice is shown.
void configureNotice(TExtDialog &dialog, TMsgDlgType type, const QString &title)
{
    dialog.useMessageLook();
    dialog.DialogType = type;
    dialog.Title = title;
    dialog.Info = {QStringLiteral("%s")};
}

} // namespace

// Catches the main window's close (Ctrl+Q, the window manager) while a run writes: the close
// waits for the run, which the user may cancel first.
class RunDriver::CloseDuringRun : public QObject
{
public:
    explicit CloseDuringRun(RunDriver &driver) : m_driver(driver) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || !m_driver.isRunning())
            return QObject::eventFilter(watched, event);
        // Both steps are needed: ignore() tells Qt that the window stays open, and returning true
        // keeps the event from the window's own handler.
        event->ignore();
        if (m_driver.askCancelForClose()) {
            // Remembered for runFromWindow(), which closes the window once the run has ended;
            // cancelling is just a request, so the run may go on for a while.
            m_driver.m_closeRequested = true;
            if (m_driver.m_queued)
                m_driver.m_queued->requestCancel();
        }
        return true;
    }

private:
    RunDriver &m_driver;
};

RunDriver::RunDriver(TFrmMain &window, RunObserver &observer, ProtocolPage &protocolPage)
    : m_window(window), m_observer(observer), m_protocolPage(protocolPage),
      m_closeGuard(std::make_unique<CloseDuringRun>(*this)), m_msgNotWritten(&window),
      m_msgCancelled(&window), m_dlgRetention(&window), m_dlgCloseDuringRun(&window)
{
    m_dlgRetention.useMessageLook();
    m_dlgRetention.DialogType = TMsgDlgType::mtConfirmation;
    m_dlgRetention.Title = QStringLiteral("Bestätigung?");
    m_dlgRetention.Info = {QStringLiteral("Diese älteren Sicherungen werden gelöscht: %s"),
                           QString(),
                           QStringLiteral("Sollen sie gelöscht werden? Künftige Läufe löschen "
                                          "dann ohne Nachfrage.")};
    m_dlgRetention.BtnSystem = MsgDlgBtn::mbYes | MsgDlgBtn::mbNo;
    // The second button is the default, as Yes deletes folders and also settles the question for
    // later runs.
    m_dlgRetention.BtnDefault = 2;
    configureNotice(m_msgNotWritten, TMsgDlgType::mtWarning, QStringLiteral("Fehler!"));
    configureNotice(m_msgCancelled, TMsgDlgType::mtInformation, QStringLiteral("Hinweis ..."));
    m_dlgCloseDuringRun.useMessageLook();
    m_dlgCloseDuringRun.DialogType = TMsgDlgType::mtConfirmation;
    m_dlgCloseDuringRun.Title = QStringLiteral("Programm beenden ...");
    m_dlgCloseDuringRun.Info = {
        QStringLiteral("Ein Sicherungslauf ist noch nicht fertig."), QString(),
        QStringLiteral("Soll er abgebrochen und das Programm danach beendet werden?"),
        QStringLiteral("Das Zip-Archiv, das gerade geschrieben wird, bleibt dann unverändert.")};
    m_dlgCloseDuringRun.BtnSystem = MsgDlgBtn::mbYes | MsgDlgBtn::mbNo;
    m_dlgCloseDuringRun.BtnDefault = 2;
    m_window.installEventFilter(m_closeGuard.get());
}

RunDriver::~RunDriver()
{
    // Uses the window, so the driver has to be destroyed before it.
    m_window.removeEventFilter(m_closeGuard.get());
}

bool RunDriver::askCancelForClose()
{
    // A dialog over a disabled window would be disabled as well; the question is modal, so
    // the window takes no input while it shows all the same.
    const bool wasEnabled = m_window.isEnabled();
    m_window.setEnabled(true);
    // Restores the state found, not simply a locked one, and does so even if the dialog throws.
    const auto relock = qScopeGuard([&] { m_window.setEnabled(wasEnabled); });
    return m_dlgCloseDuringRun.Execute() == TExtDialog::mrYes;
}

RunDriver::Outcome RunDriver::runInBackground(const std::function<Outcome(JobRun &)> &run)
{
    // Made before the JobRun, which is given a reference to it.
    m_queued = std::make_unique<QueuedRunObserver>(m_observer);
    m_run = std::make_unique<JobRun>(protocolList(), ZipArchiv(), settings(), lastBackupRegister(),
                                     LastBackupRegister::defaultPath(), *m_queued);
    // Showing the archive job may ask the user (sources from the archive): one call to the
    // window's thread, which the run waits for.
    m_run->setArchiveJobStarting([this](TArchiveJob &archiveJob) {
        m_queued->call([this, &archiveJob] { m_window.selectArchiveJob(&archiveJob); });
    });
    // The answer is written on the window's thread and read on the worker's; the local variable
    // can be shared because call() returns only after the question is answered.
    m_run->setRetentionConfirmation([this](TArchiveJob &archiveJob, const QStringList &folders) {
        bool confirmed = false;
        m_queued->call([&] { confirmed = confirmRetention(archiveJob, folders); });
        return confirmed;
    });

    Outcome outcome = Outcome::Completed;
    m_running = true;
    // Runs on an exception too; otherwise a failed run would still count as running and later
    // closes would be held back.
    const auto stopped = qScopeGuard([this] { m_running = false; });
    runOnWorkerThread([&] { outcome = run(*m_run); });
    // A failure kept by the queued observer comes out here, after the worker has ended. It passes
    // through the guards of the caller, which unlock the window, and finish() is skipped.
    m_queued->rethrowFailure();
    return outcome;
}

RunDriver::Outcome RunDriver::AcZipAlleExecute()
{
    m_window.CommitWildcards();
    // The summary and the record in finish() are made from this shared list, so counts of an
    // earlier run must be gone.
    protocolList().resetCounters();
    m_protocolPage.clear();
    m_lastOutcome = Outcome::Completed;
    m_started = QDateTime::currentDateTime();
    // A request left from an earlier run would make runFromWindow() close the window after this
    // one.
    m_closeRequested = false;

    // The run selects each archive job as it starts it, so the user's selection is put back
    // afterwards.
    TArchiveJob *remembered = m_window.CurrentArchiveJob();
    {
        // The run rewrites the archive directory that the contents page shows.
        m_window.pauseContents(true);
        const auto resume = qScopeGuard([this] { m_window.pauseContents(false); });
        // Declared after the resume guard and so undone first: the window is unlocked, then the
        // contents page resumes, also when the run throws.
        WindowLock lock(m_window);
        const TBackupJob &job = m_window.job();
        m_lastOutcome = runInBackground([&job](JobRun &run) { return run.runAll(job); });
        m_window.refreshArchiveLabels();
        if (remembered)
            m_window.selectArchiveJob(remembered);
    }
    // Outside the block, because its dialogs would be disabled over a locked window.
    finish();
    return m_lastOutcome;
}

RunDriver::Outcome RunDriver::AcZipEinzelnExecute()
{
    m_window.CommitWildcards();
    protocolList().resetCounters();
    m_lastOutcome = Outcome::Completed;
    m_closeRequested = false;
    TArchiveJob *archiveJob = m_window.CurrentArchiveJob();
    // Without a current archive job nothing runs: the outcome stays Completed, the protocol page
    // keeps its text and finish() is not called.
    if (!archiveJob)
        return m_lastOutcome;

    m_protocolPage.clear();
    m_started = QDateTime::currentDateTime();
    {
        // The run rewrites the archive directory that the contents page shows.
        m_window.pauseContents(true);
        const auto resume = qScopeGuard([this] { m_window.pauseContents(false); });
        WindowLock lock(m_window);
        const TBackupJob &job = m_window.job();
        m_lastOutcome = runInBackground(
            [&job, archiveJob](JobRun &run) { return run.runSingle(job, *archiveJob); });
        m_window.refreshArchiveLabels();
    }
    finish();
    return m_lastOutcome;
}

bool RunDriver::confirmRetention(TArchiveJob &archiveJob, const QStringList &folders)
{
    // The leading line break puts the first folder below the sentence: A and B are passed as
    // "\nA\nB". Any answer but Yes leaves retentionConfirmed as it was.
    if (m_dlgRetention.ExecuteFmt({QLatin1Char('\n') + folders.join(QLatin1Char('\n'))}) !=
        TExtDialog::mrYes)
        return false;
    // Asked once: the answer belongs to the limit and is saved with the job.
    archiveJob.retentionConfirmed = true;
    // Marks the job file as changed, so that the confirmation counts as something to save.
    m_window.job().Modified = true;
    return true;
}

// nullptr runs all archive jobs; otherwise the single run takes the window's current one.
void RunDriver::runFromWindow(TArchiveJob *onlyThis)
{
    (void)(onlyThis ? AcZipEinzelnExecute() : AcZipAlleExecute());
    // The run is over by now, so the close filter lets this close through.
    if (m_closeRequested)
        m_window.close();
}

void RunDriver::finish()
{
    // Failures come first and a cancel last. The record is made and kept before a dialog opens, so
    // it does not wait for the user's answer.
    QStringList messages = m_run->failureMessages();
    if (!m_run->cancelMessage().isEmpty())
        messages.append(m_run->cancelMessage());
    m_lastRecord =
        RunAftermath::makeRecord(m_window.jobFilePath(), m_started, m_unattended,
                                 int(exitCodeOf(m_lastOutcome)), protocolList(), messages);
    // A history that cannot be written changes nothing of the run.
    (void)RunAftermath::keep(m_lastRecord, protocolList(), nullptr);
    // The summary names a cancel itself.
    m_window.showRunResult(QStringLiteral("Letzter Sicherungslauf: ") +
                           protocolSummary(protocolList()));
    m_window.focusArchiveList();
    // Failures are shown even when the window is about to close; the cancel notice and the
    // protocol are not.
    if (!m_run->failureMessages().isEmpty())
        (void)m_msgNotWritten.ExecuteFmt({m_run->failureMessages().join(QStringLiteral("\n\n"))});
    // Whoever closed the window during the run knows it was cancelled, and is leaving.
    if (m_closeRequested)
        return;
    if (!m_run->cancelMessage().isEmpty())
        (void)m_msgCancelled.ExecuteFmt({m_run->cancelMessage()});
    loadProtocol();
}

void RunDriver::loadProtocol()
{
    m_observer.statusShow(protocolLoadingText());
    try {
        m_protocolPage.loadProtocol();
    } catch (...) {
        // The status text must go on failure as well; the exception then travels on to the caller.
        m_observer.statusHide();
        throw;
    }
    m_observer.statusHide();
    // A run with problems brings its protocol forward, and show() covers a window that is hidden
    // at that moment.
    if (protocolList().ProblemFlag) {
        m_window.showProtocolPage();
        m_window.show();
    }
}
