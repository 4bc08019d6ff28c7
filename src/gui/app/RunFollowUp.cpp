/*
 * Deals with backup runs that happened without the window: it offers the schedule and history
 * dialogs, puts the protocol of a past run on the protocol page and shows two notice bars at the
 * start. checkAtStart() either opens the run it is given or lets showFailureBar() search the
 * history, and then looks for orphaned schedules. The buttons of the bars act on m_failedRun and
 * m_orphans, which the show methods fill before they show a bar. The run last marked as seen is
 * kept in a file in the history's folder, so it outlasts the program.
 */
#include "gui/app/RunFollowUp.h"

#include "core/app/RunAftermath.h"
#include "core/engine/ProtocolList.h"
#include "core/history/RunHistory.h"
#include "core/schedule/JobSchedule.h"
#include "core/schedule/SystemdUser.h"
#include "core/util/FileReplacer.h"
#include "gui/app/FileChooser.h"
#include "gui/app/NoticeBar.h"
#include "gui/app/TFrmMain.h"
#include "gui/engine/ProtocolPage.h"
#include "gui/history/HistoryDialog.h"
#include "gui/schedule/ScheduleDialog.h"
#include "gui/util/WarningMessage.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace {

// Built anew for each use from the default folder and the path of the running program, so no copy
// has to be kept up to date.
ScheduleUnits userUnits()
{
    return ScheduleUnits(ScheduleUnits::defaultFolder(), QCoreApplication::applicationFilePath());
}

} // namespace

RunFollowUp::RunFollowUp(TFrmMain &window) : QObject(&window), m_window(window)
{
    AcDateiZeitplan = new QAction(QStringLiteral("&Zeitplan ..."), &window);
    AcDateiZeitplan->setObjectName(QStringLiteral("AcDateiZeitplan"));
    AcDateiZeitplan->setStatusTip(
        QStringLiteral("Die Packwart-Datei regelmäßig ohne Fenster sichern lassen"));
    AcDateiVerlauf = new QAction(QStringLiteral("&Verlauf ..."), &window);
    AcDateiVerlauf->setObjectName(QStringLiteral("AcDateiVerlauf"));
    AcDateiVerlauf->setStatusTip(
        QStringLiteral("Die letzten Sicherungsläufe mit ihren Protokollen"));
    window.addFileActions({AcDateiZeitplan, AcDateiVerlauf});
    connect(AcDateiZeitplan, &QAction::triggered, this, &RunFollowUp::acDateiZeitplanExecute);
    connect(AcDateiVerlauf, &QAction::triggered, this, &RunFollowUp::acDateiVerlaufExecute);

    m_failureBar = new NoticeBar(&window);
    m_failureBar->setObjectName(QStringLiteral("PnFehlgeschlagen"));
    connect(m_failureBar->addButton(QStringLiteral("&Protokoll anzeigen"),
                                    QStringLiteral("BtnProtokoll")),
            &QPushButton::clicked, this, [this] {
                // Marked before the protocol is opened, so a record that cannot be read does not
                // bring the bar back at the next start.
                markSeen(m_failedRun);
                (void)showRecord(m_failedRun);
            });
    // Closing the bar counts as having seen the failure, just like opening its protocol.
    connect(m_failureBar, &NoticeBar::closed, this, [this] { markSeen(m_failedRun); });
    m_orphanBar = new NoticeBar(&window);
    m_orphanBar->setObjectName(QStringLiteral("PnZeitplanOhneDatei"));
    connect(m_orphanBar->addButton(QStringLiteral("Zeitplan &entfernen"),
                                   QStringLiteral("BtnZeitplanEntfernen")),
            &QPushButton::clicked, this, [this] {
                JobSchedule schedule(userUnits(), SystemdUser::available());
                // The first orphan is the one the bar names. showOrphanBar() hides the bar when
                // the list is empty, so first() has an entry here; calling it again afterwards
                // moves on to the next orphan or hides the bar.
                schedule.removeOrphan(m_orphans.first());
                showOrphanBar();
            });
    connect(m_orphanBar->addButton(QStringLiteral("&Neue Datei wählen ..."),
                                   QStringLiteral("BtnZeitplanNeueDatei")),
            &QPushButton::clicked, this, [this] {
                FileChooser::Request request;
                request.title = QStringLiteral("Packwart-Datei des Zeitplans");
                request.startFolder = QFileInfo(m_orphans.first().jobFile).path();
                request.filters = {QStringLiteral("Packwart-Dateien (*.pwk)")};
                const QStringList chosen = FileChooser::choose(&m_window, request);
                if (!chosen.isEmpty()) {
                    JobSchedule schedule(userUnits(), SystemdUser::available());
                    QString error;
                    if (!schedule.repoint(m_orphans.first(), chosen.first(), &error))
                        showWarning(&m_window, error);
                }
                // Also runs after a cancelled choice or a failed repoint: the list is read again,
                // and the bar stays as long as an orphan is found.
                showOrphanBar();
            });
    window.addNoticeBar(m_orphanBar);
    window.addNoticeBar(m_failureBar);

    m_scheduleDialog = new ScheduleDialog(&window);
    m_historyDialog = new HistoryDialog(&window);
}

RunFollowUp::~RunFollowUp() = default;

bool RunFollowUp::showRecord(const QString &id)
{
    // The view lets go of the rows before the protocol frees them.
    m_window.protocolPage().clear();
    RunRecord record;
    // The protocol goes into the shared protocolList(), which the page then shows, so the order of
    // clearing, loading and showing must stay.
    const bool loaded = RunHistory().loadProtocol(id, protocolList(), &record);
    m_window.protocolPage().loadProtocol();
    m_window.showProtocolPage();
    // The page is already in front at this point. The result line is set further down only for a
    // record that could be read.
    if (!loaded) {
        showWarning(&m_window, RunHistory::damagedRecordText(id));
        return false;
    }
    m_window.showRunResult(
        QStringLiteral("Sicherungslauf vom %1 (%2): ")
            .arg(record.started.toString(QStringLiteral("dd.MM.yyyy HH:mm")), record.jobName()) +
        record.summary);
    return true;
}

// A valid showRun replaces the failure bar for this start; an id that isValidId() turns down falls
// back to the bar. The orphan check follows in both cases.
void RunFollowUp::checkAtStart(const QString &showRun)
{
    if (RunHistory::isValidId(showRun)) {
        markSeen(showRun);
        (void)showRecord(showRun);
    } else {
        showFailureBar();
    }
    showOrphanBar();
}

QString RunFollowUp::seenPath() const
{
    return RunHistory().folder() + QStringLiteral("/gesehen");
}

// Replaces the id stored before. One id is enough, because showFailureBar() compares it with a
// single run, the newest unattended one.
void RunFollowUp::markSeen(const QString &id)
{
    // Losing this only shows the bar once more.
    if (!id.isEmpty())
        (void)FileReplacer::replace(seenPath(), id.toUtf8());
}

void RunFollowUp::showFailureBar()
{
    QFile seen(seenPath());
    // A missing or unreadable file gives an empty id, so the failure counts as not yet seen.
    const QString seenId =
        seen.open(QIODevice::ReadOnly) ? QString::fromUtf8(seen.read(64)) : QString();
    // The first unattended record ends the search, whatever its result. With a window run, a good
    // unattended run and a failed one in this order, the first is skipped, the second returns
    // without a bar and the third is not looked at.
    for (const RunRecord &record : RunHistory().list()) {
        if (!record.unattended)
            continue;
        // Only the newest unattended run counts: a later good run has made up for a failure.
        if (record.hadProblems() && record.id != seenId) {
            m_failedRun = record.id;
            m_failureBar->setText(RunAftermath::failureBarText(record));
            m_failureBar->show();
        }
        return;
    }
}

void RunFollowUp::showOrphanBar()
{
    // Refreshed before anything is shown, as the buttons act on the first entry. Further orphans
    // wait until this one is settled.
    m_orphans = JobSchedule(userUnits(), false).orphans();
    if (m_orphans.isEmpty()) {
        m_orphanBar->hide();
        return;
    }
    const ScheduleUnits::Entry &orphan = m_orphans.first();
    m_orphanBar->setText(QStringLiteral("Der Zeitplan (%1) sichert die Packwart-Datei „%2“, die "
                                        "es nicht mehr gibt.")
                             .arg(orphan.schedule.description(), orphan.jobFile));
    m_orphanBar->show();
}

void RunFollowUp::acDateiZeitplanExecute()
{
    // A schedule runs the job file, not the window's job: it must be on disk as it is.
    if ((m_window.job().Unnamed || m_window.job().Modified) && !m_window.SaveJob(false))
        return;
    // Read after SaveJob(), because an unnamed job may get its path only there.
    const QString jobFile = m_window.jobFilePath();
    JobSchedule schedule(userUnits(), SystemdUser::available());
    RunRecord lastRun;
    bool hasLastRun = false;
    // Takes the first unattended record, since runs started from the window say nothing about the
    // schedule. It is copied because the list ends with the loop; if there is none, the dialog
    // gets a null pointer.
    for (const RunRecord &record : RunHistory().listForJob(jobFile)) {
        if (record.unattended) {
            lastRun = record;
            hasLastRun = true;
            break;
        }
    }
    (void)m_scheduleDialog->Execute(schedule, jobFile, hasLastRun ? &lastRun : nullptr);
}

void RunFollowUp::acDateiVerlaufExecute()
{
    const QString id = m_historyDialog->Execute(RunHistory());
    if (!id.isEmpty())
        (void)showRecord(id);
}
