#pragma once

#include "core/schedule/Schedule.h"

#include <QDialog>
#include <QList>

class JobSchedule;
class QButtonGroup;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
struct RunRecord;

// "Zeitplan": when the current job file runs on its own (off, daily, on weekdays, hourly, at
// login), its next run and the last scheduled run with its outcome. Without a systemd user
// instance it says so and offers the crontab line instead.
class ScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ScheduleDialog(QWidget *parent = nullptr);

    // Shows the schedule of jobFile; lastRun: the last unattended run of it, null when there
    // was none. True when the user confirmed with OK.
    bool Execute(JobSchedule &schedule, const QString &jobFile, const RunRecord *lastRun);
    // Fills the dialog without showing it.
    void load(JobSchedule &schedule, const QString &jobFile, const RunRecord *lastRun);

    // The choice the controls show.
    Schedule chosen() const;
    void choose(const Schedule &schedule);
    QString crontabLine() const;

private:
    void updateControls();

    JobSchedule *m_schedule = nullptr;
    QString m_jobFile;

    QLabel *TxtAuftrag = nullptr;
    QButtonGroup *m_kinds = nullptr;
    QTimeEdit *EdtUhrzeit = nullptr;
    QList<QCheckBox *> CBTage;
    QCheckBox *CBImmerMelden = nullptr;
    QLabel *TxtNaechsterLauf = nullptr;
    QLabel *TxtLetzterLauf = nullptr;
    QLabel *LbOhneSystemd = nullptr;
    QLineEdit *EdtCrontab = nullptr;
    QPushButton *BtnKopieren = nullptr;
    QDialogButtonBox *Buttons = nullptr;
};
