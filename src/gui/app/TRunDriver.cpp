#include "gui/app/TRunDriver.h"

#include "core/engine/ProtocolTexts.h"
#include "core/engine/RunObserver.h"
#include "core/engine/TBackupEngine.h"
#include "core/engine/TProtocolList.h"
#include "core/model/TLastBackupRegister.h"
#include "core/util/PackwartError.h"
#include "gui/app/TFrmMain.h"
#include "gui/engine/ProtocolPage.h"

#include <QTabWidget>

namespace {

// Keeps the main window locked for the time of a run and unlocks it, and closes the progress
// display, whatever happens.
class RunLock
{
public:
    RunLock(TFrmMain &window, RunObserver &observer) : m_window(window), m_observer(observer)
    {
        m_window.setEnabled(false);
    }
    ~RunLock()
    {
        m_observer.runFinished();
        m_window.setEnabled(true);
    }
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

private:
    TFrmMain &m_window;
    RunObserver &m_observer;
};

QString runCaption(const TFrmMain &window)
{
    return QStringLiteral("Ausführen von ") + window.Job().FileName + QStringLiteral(" ...");
}

} // namespace

TRunDriver::TRunDriver(TFrmMain &window, RunObserver &observer, ProtocolPage &protocolPage)
    : m_window(window), m_observer(observer), m_protocolPage(protocolPage)
{}

bool TRunDriver::runOne(TArchiveJob &archiveJob)
{
    m_observer.itemStarted(archiveJob.ZipName + QLatin1Char(':'),
                           archiveJob.CreateNew ? QStringLiteral("Dateien hinzufügen ...")
                                                : QStringLiteral("Dateien aktualisieren ..."));
    TBackupEngine &engine = BackupEngine();
    engine.SetObserver(&m_observer);
    try {
        return engine.RunArchiveJob(archiveJob);
    } catch (...) {
        m_lastOutcome = Outcome::WriteFailed;
        throw;
    }
}

TRunDriver::Outcome TRunDriver::finishedOutcome() const
{
    return ProtocolList().ProblemFlag ? Outcome::Problems : Outcome::Completed;
}

TRunDriver::Outcome TRunDriver::AcZipAlleExecute()
{
    m_window.CommitWildcards();
    ProtocolList().ResetCounters();
    m_protocolPage.Clear();
    m_lastOutcome = Outcome::Completed;

    TArchiveJob *remembered = m_window.CurrentArchiveJob();
    {
        RunLock lock(m_window, m_observer);
        // The list may change while a run selects its entries: walk a copy of the jobs.
        std::vector<TArchiveJob *> archiveJobs;
        for (const auto &archiveJob : m_window.Job().ArchiveJobs)
            archiveJobs.push_back(archiveJob.get());
        m_observer.runStarted(runCaption(m_window), int(archiveJobs.size()));
        for (size_t i = 0; i < archiveJobs.size(); ++i) {
            m_window.SelectArchiveJob(archiveJobs[i]);
            m_observer.overallProgress(int(i));
            if (!runOne(*archiveJobs[i])) {
                m_lastOutcome = Outcome::Cancelled;
                return m_lastOutcome;
            }
        }
        LastBackupRegister().SaveRegister();
        m_window.RefreshArchiveLabels();
        if (remembered)
            m_window.SelectArchiveJob(remembered);
    }
    loadProtocol();
    m_lastOutcome = finishedOutcome();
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
    bool completed = false;
    {
        RunLock lock(m_window, m_observer);
        m_observer.runStarted(runCaption(m_window), 0);
        completed = runOne(*archiveJob);
        if (completed)
            LastBackupRegister().SaveRegister();
        m_window.RefreshArchiveLabels();
    }
    loadProtocol();
    m_lastOutcome = completed ? finishedOutcome() : Outcome::Cancelled;
    return m_lastOutcome;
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
