#include "gui/app/TRunDriver.h"

#include "core/app/RunAftermath.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/ProtocolTexts.h"
#include "core/engine/RunObserver.h"
#include "core/engine/TProtocolList.h"
#include "core/model/TLastBackupRegister.h"
#include "core/settings/TSettings.h"
#include "gui/app/TFrmMain.h"
#include "gui/engine/ProtocolPage.h"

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

void configureNotice(TExtDialog &dialog, TMsgDlgType type, const QString &title)
{
    dialog.UseMessageLook();
    dialog.DialogType = type;
    dialog.Title = title;
    dialog.Info = {QStringLiteral("%s")};
}

} // namespace

TRunDriver::TRunDriver(TFrmMain &window, RunObserver &observer, ProtocolPage &protocolPage)
    : m_window(window), m_observer(observer), m_protocolPage(protocolPage),
      m_run(ProtocolList(), ZipArchiv(), Settings(), LastBackupRegister(),
            TLastBackupRegister::DefaultPath(), observer),
      m_msgNotWritten(&window), m_msgCancelled(&window), m_dlgRetention(&window)
{
    m_run.setArchiveJobStarting(
        [this](TArchiveJob &archiveJob) { m_window.SelectArchiveJob(&archiveJob); });
    m_run.setRetentionConfirmation([this](TArchiveJob &archiveJob, const QStringList &folders) {
        return confirmRetention(archiveJob, folders);
    });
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
}

TRunDriver::Outcome TRunDriver::AcZipAlleExecute()
{
    m_window.CommitWildcards();
    ProtocolList().ResetCounters();
    m_protocolPage.Clear();
    m_lastOutcome = Outcome::Completed;
    m_started = QDateTime::currentDateTime();

    TArchiveJob *remembered = m_window.CurrentArchiveJob();
    {
        // The run rewrites the archive directory that the contents page shows.
        m_window.pauseContents(true);
        const auto resume = qScopeGuard([this] { m_window.pauseContents(false); });
        WindowLock lock(m_window);
        m_lastOutcome = m_run.RunAll(m_window.Job());
        m_window.RefreshArchiveLabels();
        if (remembered)
            m_window.SelectArchiveJob(remembered);
    }
    finish();
    return m_lastOutcome;
}

TRunDriver::Outcome TRunDriver::AcZipEinzelnExecute()
{
    m_window.CommitWildcards();
    ProtocolList().ResetCounters();
    m_lastOutcome = Outcome::Completed;
    TArchiveJob *archiveJob = m_window.CurrentArchiveJob();
    if (!archiveJob)
        return m_lastOutcome;

    m_protocolPage.Clear();
    m_started = QDateTime::currentDateTime();
    {
        // The run rewrites the archive directory that the contents page shows.
        m_window.pauseContents(true);
        const auto resume = qScopeGuard([this] { m_window.pauseContents(false); });
        WindowLock lock(m_window);
        m_lastOutcome = m_run.RunSingle(m_window.Job(), *archiveJob);
        m_window.RefreshArchiveLabels();
    }
    finish();
    return m_lastOutcome;
}

bool TRunDriver::confirmRetention(TArchiveJob &archiveJob, const QStringList &folders)
{
    if (m_dlgRetention.ExecuteFmt({QLatin1Char('\n') + folders.join(QLatin1Char('\n'))}) !=
        TExtDialog::mrYes)
        return false;
    // Asked once: the answer belongs to the limit and is saved with the job.
    archiveJob.retentionConfirmed = true;
    m_window.Job().Modified = true;
    return true;
}

void TRunDriver::finish()
{
    QStringList messages = m_run.FailureMessages();
    if (!m_run.CancelMessage().isEmpty())
        messages.append(m_run.CancelMessage());
    m_lastRecord =
        RunAftermath::makeRecord(m_window.JobFilePath(), m_started, m_unattended,
                                 JobRun::ExitCode(m_lastOutcome), ProtocolList(), messages);
    // A history that cannot be written changes nothing of the run.
    (void)RunAftermath::keep(m_lastRecord, ProtocolList(), nullptr);
    // The summary names a cancel itself.
    m_window.ShowRunResult(QStringLiteral("Letzter Sicherungslauf: ") +
                           ProtocolSummary(ProtocolList()));
    m_window.FocusArchiveList();
    if (!m_run.FailureMessages().isEmpty())
        (void)m_msgNotWritten.ExecuteFmt({m_run.FailureMessages().join(QStringLiteral("\n\n"))});
    if (!m_run.CancelMessage().isEmpty())
        (void)m_msgCancelled.ExecuteFmt({m_run.CancelMessage()});
    loadProtocol();
}

void TRunDriver::loadProtocol()
{
    m_observer.statusShow(ProtocolLoadingText());
    try {
        m_protocolPage.LoadProtocol();
    } catch (...) {
        m_observer.statusHide();
        throw;
    }
    m_observer.statusHide();
    if (ProtocolList().ProblemFlag) {
        m_window.showProtocolPage();
        m_window.show();
    }
}
