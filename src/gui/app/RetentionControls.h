#pragma once

#include <QWidget>

class QCheckBox;
class QSpinBox;
struct TArchiveJob;

// Beside the date-suffix controls: how many dated folders of the archive job stay after a
// clean run ("Nur die neuesten ... Sicherungen behalten") and how many weeks keep one each.
// Every change goes straight into the archive job shown.
class RetentionControls : public QWidget
{
    Q_OBJECT

public:
    explicit RetentionControls(QWidget *parent = nullptr);

    // nullptr shows nothing and changes nothing.
    void showArchiveJob(TArchiveJob *archiveJob);

signals:
    // The archive job's retention was changed by the user.
    void changed();

private:
    void takeOver();

    TArchiveJob *m_archiveJob = nullptr;
    bool m_filling = false;
    QCheckBox *CBAufbewahren = nullptr;
    QSpinBox *EdtAufbewahren = nullptr;
    QSpinBox *EdtWochen = nullptr;
};
