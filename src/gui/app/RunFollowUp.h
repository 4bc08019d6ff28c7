#pragma once

#include "core/history/RunRecord.h"
#include "core/schedule/ScheduleUnits.h"

#include <QObject>

class HistoryDialog;
class NoticeBar;
class QAction;
class ScheduleDialog;
class TFrmMain;

// The main window's side of runs that happen without it: "Zeitplan ..." and "Verlauf ..." in
// "&Datei", the protocol of a past run on the protocol page, and at the start the bars that tell
// of a failed unattended run and of schedules whose job file is gone.
class RunFollowUp : public QObject
{
    Q_OBJECT

public:
    explicit RunFollowUp(TFrmMain &window);
    ~RunFollowUp() override;

    // Shows the protocol of a run of the history as if it were the last action; false when the
    // record cannot be read (a message says so).
    bool showRecord(const QString &id);
    // At the start: the protocol of showRun (a notice's "Protokoll anzeigen") or the bars.
    void checkAtStart(const QString &showRun);

    void acDateiZeitplanExecute();
    void acDateiVerlaufExecute();

    NoticeBar &failureBar() const { return *m_failureBar; }
    NoticeBar &orphanBar() const { return *m_orphanBar; }
    ScheduleDialog &scheduleDialog() const { return *m_scheduleDialog; }
    HistoryDialog &historyDialog() const { return *m_historyDialog; }

private:
    void showFailureBar();
    void showOrphanBar();
    void markSeen(const QString &id);
    QString seenPath() const;

    TFrmMain &m_window;
    QAction *AcDateiZeitplan = nullptr;
    QAction *AcDateiVerlauf = nullptr;
    NoticeBar *m_failureBar = nullptr;
    NoticeBar *m_orphanBar = nullptr;
    ScheduleDialog *m_scheduleDialog = nullptr;
    HistoryDialog *m_historyDialog = nullptr;
    QString m_failedRun;
    QList<ScheduleUnits::Entry> m_orphans;
};
