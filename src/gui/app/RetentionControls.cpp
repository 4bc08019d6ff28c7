/*
 * Edits the retention limits of one archive job in place. showArchiveJob() copies the job into the
 * widgets, and takeOver() copies the widgets back after a change and emits changed() if a value
 * differs. The job is held by plain pointer, so show another one or nullptr before it is
 * destroyed.
 */
#include "gui/app/RetentionControls.h"

#include "core/model/TArchiveJob.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace {

// Ten dated folders are two working weeks of daily backups.
constexpr int DefaultKeep = 10;

} // namespace

RetentionControls::RetentionControls(QWidget *parent) : QWidget(parent)
{
    auto *rows = new QGridLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setVerticalSpacing(2);
    CBAufbewahren = new QCheckBox(QStringLiteral("Nur die neuesten"), this);
    CBAufbewahren->setObjectName(QStringLiteral("CBAufbewahren"));
    CBAufbewahren->setToolTip(
        QStringLiteral("Nach einem fehlerfreien Lauf werden ältere datierte Ordner dieses\n"
                       "Zip-Archivs gelöscht, wenn sie nichts anderes enthalten."));
    EdtAufbewahren = new QSpinBox(this);
    EdtAufbewahren->setObjectName(QStringLiteral("EdtAufbewahren"));
    // Starts at 1, because a keepNewest of 0 means no limit and is expressed by the unticked box.
    EdtAufbewahren->setRange(1, 9999);
    EdtAufbewahren->setValue(DefaultKeep);
    auto *keepLabel = new QLabel(QStringLiteral("Sicherungen behalten"), this);
    auto *weeksLabel = new QLabel(QStringLiteral("und je eine der letzten"), this);
    EdtWochen = new QSpinBox(this);
    EdtWochen->setObjectName(QStringLiteral("EdtWochen"));
    EdtWochen->setRange(0, 520);
    auto *weeksUnit = new QLabel(QStringLiteral("Wochen"), this);
    weeksLabel->setBuddy(EdtWochen);
    rows->addWidget(CBAufbewahren, 0, 0);
    rows->addWidget(EdtAufbewahren, 0, 1);
    rows->addWidget(keepLabel, 0, 2);
    rows->addWidget(weeksLabel, 1, 0);
    rows->addWidget(EdtWochen, 1, 1);
    rows->addWidget(weeksUnit, 1, 2);
    rows->setColumnStretch(3, 1);

    // Connected after the starting values are set, so those do not run takeOver().
    connect(CBAufbewahren, &QCheckBox::toggled, this, &RetentionControls::takeOver);
    connect(EdtAufbewahren, &QSpinBox::valueChanged, this, &RetentionControls::takeOver);
    connect(EdtWochen, &QSpinBox::valueChanged, this, &RetentionControls::takeOver);
}

void RetentionControls::showArchiveJob(TArchiveJob *archiveJob)
{
    // Filling the widgets fires the same signals as the user does. Without the flag, a job with 5
    // folders and 8 weeks, shown after one without a limit, would be overwritten with 10 and 0 as
    // soon as the box is ticked.
    m_filling = true;
    m_archiveJob = archiveJob;
    const bool keeps = archiveJob && archiveJob->keepNewest > 0;
    CBAufbewahren->setChecked(keeps);
    EdtAufbewahren->setValue(keeps ? archiveJob->keepNewest : DefaultKeep);
    EdtWochen->setValue(keeps ? archiveJob->keepWeeks : 0);
    // Set here as well, since toggled stays silent when the box already has the right state.
    EdtAufbewahren->setEnabled(keeps);
    EdtWochen->setEnabled(keeps);
    m_filling = false;
}

void RetentionControls::takeOver()
{
    const bool keeps = CBAufbewahren->isChecked();
    EdtAufbewahren->setEnabled(keeps);
    EdtWochen->setEnabled(keeps);
    if (!m_archiveJob || m_filling)
        return;
    // Unticking writes 0 for both but leaves the numbers in the fields, so ticking again brings
    // them back.
    const int keepNewest = keeps ? EdtAufbewahren->value() : 0;
    const int keepWeeks = keeps ? EdtWochen->value() : 0;
    // An unchanged pair must not withdraw the confirmation below or announce a change.
    if (m_archiveJob->keepNewest == keepNewest && m_archiveJob->keepWeeks == keepWeeks)
        return;
    m_archiveJob->keepNewest = keepNewest;
    m_archiveJob->keepWeeks = keepWeeks;
    // Another limit deletes other folders: the window shows them again before it does.
    m_archiveJob->retentionConfirmed = false;
    emit changed();
}
