/*
 * Edits the schedule of one backup job and applies it. load shows the state of the job and choose
 * puts a schedule into the controls; chosen reads it back, and Execute passes that to
 * JobSchedule::apply until it succeeds or the user cancels. Changes to the controls end in
 * updateControls, which derives the enabled states and the crontab line from the current
 * selection. Where systemd is not available for the user, the dialog offers that line for copying.
 */
#include "gui/schedule/ScheduleDialog.h"

#include "core/app/RunAftermath.h"
#include "core/history/RunRecord.h"
#include "core/schedule/JobSchedule.h"
#include "gui/help/HelpWindow.h"
#include "gui/util/WarningMessage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The index is zero-based, while the schedule numbers its days from 1 for "Mo" to 7 for "So";
// hence the day + 1 wherever boxes and weekdays meet.
const char *const DayNames[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

QString timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

ScheduleDialog::ScheduleDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgZeitplan"));
    setWindowTitle(QStringLiteral("Zeitplan"));
    auto *layout = new QVBoxLayout(this);
    TxtAuftrag = new QLabel(this);
    TxtAuftrag->setObjectName(QStringLiteral("TxtAuftrag"));
    TxtAuftrag->setTextFormat(Qt::PlainText);
    layout->addWidget(TxtAuftrag);

    // The button ids are the numeric values of Schedule::Kind, which lets chosen and choose
    // convert by a cast. A kind missing from the list below would have no button, and choose would
    // call through a null pointer.
    m_kinds = new QButtonGroup(this);
    const std::pair<Schedule::Kind, QString> kinds[] = {
        {Schedule::Kind::Off, QStringLiteral("&Aus")},
        {Schedule::Kind::Daily, QStringLiteral("&Täglich")},
        {Schedule::Kind::Weekdays, QStringLiteral("An &diesen Wochentagen:")},
        {Schedule::Kind::Hourly, QStringLiteral("&Stündlich (zur vollen Stunde)")},
        {Schedule::Kind::AtLogin, QStringLiteral("Bei der A&nmeldung")},
    };
    for (const auto &[kind, caption] : kinds) {
        auto *button = new QRadioButton(caption, this);
        button->setObjectName(QStringLiteral("RBZeitplan%1").arg(int(kind)));
        m_kinds->addButton(button, int(kind));
        layout->addWidget(button);
        // The day boxes go directly below the radio button they belong to, so they are created
        // inside the loop.
        if (kind == Schedule::Kind::Weekdays) {
            auto *days = new QHBoxLayout;
            days->addSpacing(24);
            for (int day = 0; day < 7; ++day) {
                auto *box = new QCheckBox(QString::fromLatin1(DayNames[day]), this);
                box->setObjectName(QStringLiteral("CBTag%1").arg(day + 1));
                CBTage.append(box);
                days->addWidget(box);
                // updateControls also touches controls created further down, among them EdtUhrzeit
                // and Buttons. Nothing in the constructor may therefore toggle a connected control
                // before they exist.
                connect(box, &QCheckBox::toggled, this, &ScheduleDialog::updateControls);
            }
            days->addStretch();
            layout->addLayout(days);
        }
    }
    // Changing the kind emits this twice, for the button switched off and for the one switched on.
    // That does no harm, as updateControls works everything out afresh.
    connect(m_kinds, &QButtonGroup::idToggled, this, &ScheduleDialog::updateControls);
    CBImmerMelden = new QCheckBox(
        QStringLiteral("Auch nach jeder erfolgreichen Sicherung &benachrichtigen"), this);
    CBImmerMelden->setObjectName(QStringLiteral("CBImmerMelden"));
    connect(CBImmerMelden, &QCheckBox::toggled, this, &ScheduleDialog::updateControls);
    layout->addWidget(CBImmerMelden);

    auto *form = new QFormLayout;
    EdtUhrzeit = new QTimeEdit(this);
    EdtUhrzeit->setObjectName(QStringLiteral("EdtUhrzeit"));
    EdtUhrzeit->setDisplayFormat(QStringLiteral("HH:mm"));
    connect(EdtUhrzeit, &QTimeEdit::timeChanged, this, &ScheduleDialog::updateControls);
    form->addRow(QStringLiteral("&Uhrzeit:"), EdtUhrzeit);
    TxtNaechsterLauf = new QLabel(this);
    TxtNaechsterLauf->setObjectName(QStringLiteral("TxtNaechsterLauf"));
    form->addRow(QStringLiteral("Nächster Lauf:"), TxtNaechsterLauf);
    TxtLetzterLauf = new QLabel(this);
    TxtLetzterLauf->setObjectName(QStringLiteral("TxtLetzterLauf"));
    TxtLetzterLauf->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Letzter geplanter Lauf:"), TxtLetzterLauf);
    layout->addLayout(form);

    LbOhneSystemd = new QLabel(
        QStringLiteral("Auf diesem Rechner läuft kein systemd für den Benutzer, der Zeitplan "
                       "kann nicht eingerichtet werden. Mit dieser Zeile in der crontab "
                       "(„crontab -e“) läuft die Sicherung trotzdem zur gewählten Zeit:"),
        this);
    LbOhneSystemd->setObjectName(QStringLiteral("LbOhneSystemd"));
    LbOhneSystemd->setWordWrap(true);
    layout->addWidget(LbOhneSystemd);
    auto *cron = new QHBoxLayout;
    EdtCrontab = new QLineEdit(this);
    EdtCrontab->setObjectName(QStringLiteral("EdtCrontab"));
    EdtCrontab->setReadOnly(true);
    EdtCrontab->setMinimumWidth(420);
    BtnKopieren = new QPushButton(QStringLiteral("&Kopieren"), this);
    BtnKopieren->setObjectName(QStringLiteral("BtnKopieren"));
    connect(BtnKopieren, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(EdtCrontab->text()); });
    cron->addWidget(EdtCrontab, 1);
    cron->addWidget(BtnKopieren);
    layout->addLayout(cron);

    // updateControls asks this box for its Ok button, so it has to contain one.
    Buttons = HelpWindow::createDialogButtons(this, QStringLiteral("zeitplan-und-verlauf"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);
}

Schedule ScheduleDialog::chosen() const
{
    Schedule schedule;
    // checkedId is -1 while no button is checked; max turns this into the kind with the value 0.
    schedule.kind = Schedule::Kind(std::max(0, m_kinds->checkedId()));
    schedule.time = EdtUhrzeit->time();
    schedule.notifyAlways = CBImmerMelden->isChecked();
    // Ticked days are collected whatever the kind is. With "Mo" and "Fr" ticked the list is 1, 5,
    // even while "Täglich" is selected.
    for (int day = 0; day < CBTage.size(); ++day) {
        if (CBTage[day]->isChecked())
            schedule.weekdays.append(day + 1);
    }
    return schedule;
}

void ScheduleDialog::choose(const Schedule &schedule)
{
    m_kinds->button(int(schedule.kind))->setChecked(true);
    EdtUhrzeit->setTime(schedule.time);
    CBImmerMelden->setChecked(schedule.notifyAlways);
    for (int day = 0; day < CBTage.size(); ++day)
        CBTage[day]->setChecked(schedule.weekdays.contains(day + 1));
    // The setters above emit signals only when a value really changes. If the new schedule equals
    // the one shown, this call alone brings the crontab line and the enabled states up to date
    // with a different job.
    updateControls();
}

QString ScheduleDialog::crontabLine() const
{
    return EdtCrontab->text();
}

void ScheduleDialog::updateControls()
{
    const Schedule schedule = chosen();
    // Only these two kinds use the time of day: the hourly one runs on the full hour and the login
    // one has no time.
    const bool timed =
        schedule.kind == Schedule::Kind::Daily || schedule.kind == Schedule::Kind::Weekdays;
    EdtUhrzeit->setEnabled(timed);
    CBImmerMelden->setEnabled(schedule.kind != Schedule::Kind::Off);
    for (QCheckBox *box : CBTage)
        box->setEnabled(schedule.kind == Schedule::Kind::Weekdays);
    // Weekdays without a day would be a schedule that never runs.
    Buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(schedule.kind != Schedule::Kind::Weekdays || !schedule.weekdays.isEmpty());
    // m_schedule is set by load; the check covers signals that arrive before the first load.
    const bool withoutSystemd = m_schedule && !m_schedule->systemdAvailable();
    // The line follows the selection on screen, not the schedule in force. It is empty for "Aus"
    // and where systemd is available, which also disables the field and the copy button.
    EdtCrontab->setText(withoutSystemd && schedule.kind != Schedule::Kind::Off
                            ? m_schedule->units().crontabLine(m_jobFile, schedule)
                            : QString());
    EdtCrontab->setEnabled(!EdtCrontab->text().isEmpty());
    BtnKopieren->setEnabled(!EdtCrontab->text().isEmpty());
}

void ScheduleDialog::load(JobSchedule &schedule, const QString &jobFile, const RunRecord *lastRun)
{
    // The address is kept, not a copy, and updateControls goes on using it after this method. The
    // caller's object has to live as long as the controls can still change.
    m_schedule = &schedule;
    m_jobFile = jobFile;
    TxtAuftrag->setText(QStringLiteral("Zeitplan für „%1“").arg(QFileInfo(jobFile).fileName()));
    const bool withoutSystemd = !schedule.systemdAvailable();
    LbOhneSystemd->setVisible(withoutSystemd);
    EdtCrontab->setVisible(withoutSystemd);
    BtnKopieren->setVisible(withoutSystemd);
    const QDateTime next = schedule.nextRun(jobFile);
    // An invalid time means that there is no next run to show, and a dash takes its place.
    TxtNaechsterLauf->setText(next.isValid() ? timeText(next) : QStringLiteral("—"));
    // lastRun may be null and is read only here, so the record need not outlive the call.
    TxtLetzterLauf->setText(lastRun ? timeText(lastRun->started) + QStringLiteral(", ") +
                                          RunAftermath::resultText(lastRun->exitCode)
                                    : QStringLiteral("—"));
    // Comes last, because choose ends in updateControls, which needs m_schedule and m_jobFile of
    // this job.
    choose(schedule.current(jobFile));
}

bool ScheduleDialog::Execute(JobSchedule &schedule, const QString &jobFile,
                             const RunRecord *lastRun)
{
    load(schedule, jobFile, lastRun);
    // True is returned only after a successful apply. If applying fails, the dialog opens again
    // with the schedule then in force; cancelling at that point returns false, although the failed
    // attempt may have changed the job's schedule.
    while (exec() == QDialog::Accepted) {
        QString error;
        if (schedule.apply(jobFile, chosen(), &error))
            return true;
        showWarning(this, error);
        // The old units are gone: show what is there now.
        choose(schedule.current(jobFile));
    }
    return false;
}
