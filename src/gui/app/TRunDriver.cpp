/*
 * Runs a backup on a worker thread while the main window stays locked, and reports the result on
 * the main thread. The two Execute methods reset what the last run left, lock the window and pass
 * a lambda to runInBackground(), which builds a fresh m_queued and m_run for it. Where the run
 * needs the window or an answer, it goes through m_queued->call() and waits. finish() then reads
 * the messages from m_run, so it must follow a run. A close during the run leaves m_closeRequested
 * set, which finish() and runFromWindow() look at afterwards.
 */
#include "gui/app/TRunDriver.h"

#include "core/app/ExitCode.h"
#include "core/app/RunAftermath.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/ProtocolTexts.h"
#include "core/engine/QueuedRunObserver.h"
#include "core/engine/RunObserver.h"
#include "core/engine/TProtocolList.h"
#include "core/model/TLastBackupRegister.h"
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
    // Enables the window without regard to its state before the lock, so locks must not be nested:
    // the inner one would unlock the window for the outer one too.
    ~WindowLock() { m_window.setEnabled(true); }
    // A copy would unlock the window in its own destructor while the first lock is still meant to
    // hold.
    WindowLock(const WindowLock &) = delete;
    WindowLock &operator=(const WindowLock &) = delete;

private:
    TFrmMain &m_window;
};

// Sets up a dialog whose whole text is the single %s, filled by ExecuteFmt() each time it is
// shown.
void configureNotice(TExtDialog &dialog, TMsgDlgType type, const QString &title)
{
    dialog.UseMessageLook();
    dialog.DialogType = type;
    dialog.Title = title;
    dialog.Info = {QStringLiteral("%s")};
}

} // namespace

// Catches the main window's close (Ctrl+Q, the window manager) while a run writes: the close
// waits for the run, which the user may cancel first.
class TRunDriver::CloseDuringRun : public QObject
{
public:
    explicit CloseDuringRun(TRunDriver &driver) : m_driver(driver) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || !m_driver.isRunning())
            return QObject::eventFilter(watched, event);
        // The event ends here whatever the answer is: it is ignored and, by the true below, kept
        // from the window. A yes is just noted and passed on as a cancel; the window closes in
        // runFromWindow() after the run has returned.
        event->ignore();
        if (m_driver.askCancelForClose()) {
            m_driver.m_closeRequested = true;
            if (m_driver.m_queued)
                m_driver.m_queued->requestCancel();
        }
        return true;
    }

private:
    TRunDriver &m_driver;
};

TRunDriver::TRunDriver(TFrmMain &window, RunObserver &observer, ProtocolPage &protocolPage)
    : m_window(window), m_observer(observer), m_protocolPage(protocolPage),
      m_closeGuard(std::make_unique<CloseDuringRun>(*this)), m_msgNotWritten(&window),
      m_msgCancelled(&window), m_dlgRetention(&window), m_dlgCloseDuringRun(&window)
{
    m_dlgRetention.UseMessageLook();
    m_dlgRetention.DialogType = TMsgDlgType::mtConfirmation;
    m_dlgRetention.Title = QStringLiteral("Bestätigung?");
    m_dlgRetention.Info = {QStringLiteral("Diese älteren Sicherungen werden gelöscht: %s"),
                           QString(),
                           QStringLiteral("Sollen sie gelöscht werden? Künftige Läufe löschen "
                                          "dann ohne Nachfrage.")};
    m_dlgRetention.BtnSystem = TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo;
    m_dlgRetention.BtnDefault = 2;
    configureNotice(m_msgNotWritten, TMsgDlgType::mtWarning, QStringLiteral("Fehler!"));
    configureNotice(m_msgCancelled, TMsgDlgType::mtInformation, QStringLiteral("Hinweis ..."));
    m_dlgCloseDuringRun.UseMessageLook();
    m_dlgCloseDuringRun.DialogType = TMsgDlgType::mtConfirmation;
    m_dlgCloseDuringRun.Title = QStringLiteral("Programm beenden ...");
    m_dlgCloseDuringRun.Info = {
        QStringLiteral("Ein Sicherungslauf ist noch nicht fertig."), QString(),
        QStringLiteral("Soll er abgebrochen und das Programm danach beendet werden?"),
        QStringLiteral("Das Zip-Archiv, das gerade geschrieben wird, bleibt dann unverändert.")};
    m_dlgCloseDuringRun.BtnSystem = TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo;
    m_dlgCloseDuringRun.BtnDefault = 2;
    m_window.installEventFilter(m_closeGuard.get());
}

TRunDriver::~TRunDriver()
{
    // The filter calls back into this driver, so it leaves the window before the driver's members
    // are destroyed.
    m_window.removeEventFilter(m_closeGuard.get());
}

bool TRunDriver::askCancelForClose()
{
    // A dialog over a disabled window would be disabled as well; the question is modal, so
    // the window takes no input while it shows all the same.
    const bool wasEnabled = m_window.isEnabled();
    m_window.setEnabled(true);
    // Puts back the state found above on every way out, an exception included. During a run that
    // state is disabled, so the lock holds again after the question.
    const auto relock = qScopeGuard([&] { m_window.setEnabled(wasEnabled); });
    return m_dlgCloseDuringRun.Execute() == TExtDialog::mrYes;
}

TRunDriver::Outcome TRunDriver::runInBackground(const std::function<Outcome(JobRun &)> &run)
{
    // m_run is given a reference to *m_queued, so the observer has to exist first and must live as
    // long as the run object. Both stay after the run, because finish() still asks m_run for its
    // messages.
    m_queued = std::make_unique<QueuedRunObserver>(m_observer);
    m_run = std::make_unique<JobRun>(ProtocolList(), ZipArchiv(), Settings(), LastBackupRegister(),
                                     TLastBackupRegister::DefaultPath(), *m_queued);
    // Showing the archive job may ask the user (sources from the archive): one call to the
    // window's thread, which the run waits for.
    m_run->setArchiveJobStarting([this](TArchiveJob &archiveJob) {
        m_queued->call([this, &archiveJob] { m_window.SelectArchiveJob(&archiveJob); });
    });
    // The worker waits in call() until the main thread has run the lambda, so the answer can come
    // back through a local variable. It starts as false: without a yes nothing is confirmed.
    m_run->setRetentionConfirmation([this](TArchiveJob &archiveJob, const QStringList &folders) {
        bool confirmed = false;
        m_queued->call([&] { confirmed = confirmRetention(archiveJob, folders); });
        return confirmed;
    });

    Outcome outcome = Outcome::Completed;
    m_running = true;
    // Resets the flag also when an exception leaves this method; otherwise the close filter would
    // go on holding back the window.
    const auto stopped = qScopeGuard([this] { m_running = false; });
    runOnWorkerThread([&] { outcome = run(*m_run); });
    // A failure kept by the observer is raised here, on the calling thread and after the worker
    // has ended, instead of returning an outcome.
    m_queued->rethrowFailure();
    return outcome;
}

TRunDriver::Outcome TRunDriver::AcZipAlleExecute()
{
    m_window.CommitWildcards();
    ProtocolList().ResetCounters();
    m_protocolPage.Clear();
    m_lastOutcome = Outcome::Completed;
    m_started = QDateTime::currentDateTime();
    // A request left from an earlier run would make runFromWindow() close the window after this
    // one.
    m_closeRequested = false;

    // The run selects one archive job after another in the window; this one is selected again at
    // the end. It is null when none was current, and the selection then stays where the run left
    // it.
    TArchiveJob *remembered = m_window.CurrentArchiveJob();
    {
        // The run rewrites the archive directory that the contents page shows.
        m_window.pauseContents(true);
        const auto resume = qScopeGuard([this] { m_window.pauseContents(false); });
        // Declared after the guard above, so it is destroyed first: the window is enabled again
        // before the contents page resumes.
        WindowLock lock(m_window);
        const TBackupJob &job = m_window.Job();
        m_lastOutcome = runInBackground([&job](JobRun &run) { return run.RunAll(job); });
        m_window.RefreshArchiveLabels();
        if (remembered)
            m_window.SelectArchiveJob(remembered);
    }
    // Called after the block, when the window is unlocked, since the messages it may show are
    // dialogs over that window.
    finish();
    return m_lastOutcome;
}

TRunDriver::Outcome TRunDriver::AcZipEinzelnExecute()
{
    m_window.CommitWildcards();
    ProtocolList().ResetCounters();
    m_lastOutcome = Outcome::Completed;
    // Reset before the early return below, so that a call without a current archive job cannot act
    // on an old close request.
    m_closeRequested = false;
    TArchiveJob *archiveJob = m_window.CurrentArchiveJob();
    if (!archiveJob)
        return m_lastOutcome;

    // Reached with an archive job only; without one the page and the last record keep showing the
    // run before.
    m_protocolPage.Clear();
    m_started = QDateTime::currentDateTime();
    {
        // The run rewrites the archive directory that the contents page shows.
        m_window.pauseContents(true);
        const auto resume = qScopeGuard([this] { m_window.pauseContents(false); });
        WindowLock lock(m_window);
        const TBackupJob &job = m_window.Job();
        m_lastOutcome = runInBackground(
            [&job, archiveJob](JobRun &run) { return run.RunSingle(job, *archiveJob); });
        m_window.RefreshArchiveLabels();
    }
    finish();
    return m_lastOutcome;
}

bool TRunDriver::confirmRetention(TArchiveJob &archiveJob, const QStringList &folders)
{
    // The leading line break puts the first folder under the sentence: the folders A and B become
    // "\nA\nB".
    if (m_dlgRetention.ExecuteFmt({QLatin1Char('\n') + folders.join(QLatin1Char('\n'))}) !=
        TExtDialog::mrYes)
        return false;
    // Asked once: the answer belongs to the limit and is saved with the job.
    archiveJob.retentionConfirmed = true;
    // Marks the job as changed so that the answer counts as something to save. The worker is
    // waiting for the answer meanwhile, so this write does not meet the run.
    m_window.Job().Modified = true;
    return true;
}

// A non-null onlyThis selects the single run, which works on the window's current archive job. The
// window is closed here, when m_running is false again and the close filter lets the event
// through.
void TRunDriver::runFromWindow(TArchiveJob *onlyThis)
{
    (void)(onlyThis ? AcZipEinzelnExecute() : AcZipAlleExecute());
    if (m_closeRequested)
        m_window.close();
}

void TRunDriver::finish()
{
    // A copy that gains the cancel text for the record; the dialogs below show failures and cancel
    // separately.
    QStringList messages = m_run->FailureMessages();
    if (!m_run->CancelMessage().isEmpty())
        messages.append(m_run->CancelMessage());
    // Made before a dialog can hold things up, so the record and the history do not wait for the
    // user.
    m_lastRecord =
        RunAftermath::makeRecord(m_window.JobFilePath(), m_started, m_unattended,
                                 int(exitCodeOf(m_lastOutcome)), ProtocolList(), messages);
    // A history that cannot be written changes nothing of the run.
    (void)RunAftermath::keep(m_lastRecord, ProtocolList(), nullptr);
    // The summary names a cancel itself.
    m_window.ShowRunResult(QStringLiteral("Letzter Sicherungslauf: ") +
                           ProtocolSummary(ProtocolList()));
    m_window.FocusArchiveList();
    if (!m_run->FailureMessages().isEmpty())
        (void)m_msgNotWritten.ExecuteFmt({m_run->FailureMessages().join(QStringLiteral("\n\n"))});
    // Whoever closed the window during the run knows it was cancelled, and is leaving.
    if (m_closeRequested)
        return;
    // Shown after the failures, as a run can have both: archives that were not written and then a
    // cancel.
    if (!m_run->CancelMessage().isEmpty())
        (void)m_msgCancelled.ExecuteFmt({m_run->CancelMessage()});
    loadProtocol();
}

void TRunDriver::loadProtocol()
{
    // The loading text is taken away on success and on failure; the exception itself passes on
    // unchanged.
    m_observer.statusShow(ProtocolLoadingText());
    try {
        m_protocolPage.LoadProtocol();
    } catch (...) {
        m_observer.statusHide();
        throw;
    }
    m_observer.statusHide();
    // The page is chosen first and the window shown second, so a hidden window appears with the
    // protocol already in front.
    if (ProtocolList().ProblemFlag) {
        m_window.showProtocolPage();
        m_window.show();
    }
}
