#pragma once

#include "core/engine/RunObserver.h"
#include "gui/engine/TProgressLine.h"

#include <QDialog>

#include <atomic>

class ElidedLabel;
class QLabel;
class QPushButton;
class TExtProgressBar;

// The window that accompanies a backup run: what is being done, the overall bar over the archive
// jobs, the file being stored and the "Abbrechen" button. It is shown without being modal while
// the main window is disabled, and stays as long as the run: Escape means "Abbrechen", the
// frame's close button does nothing.
//
// Create it without a parent, or at least not as a child of the window that the run disables:
// disabling a window disables its child windows too, and the cancel button would be dead.
class TFrmProgress : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmProgress(QWidget *parent = nullptr);

    // An overall count of 0 greys the overall part (a run of one archive job).
    void start(const QString &caption, int overallCount);
    void setItem(const QString &label, const QString &action);
    void setOverall(int position);
    // Shows the name of the file being stored (folder entries, ending in "/", are not shown);
    // after a cancel request the action line gains one dot per entry instead, so the user sees
    // that the run is still winding down.
    void showStoredName(const QString &storedName);
    // The same for several names at once: only the last file's name is shown.
    void showStoredNames(const QStringList &storedNames);
    // The share of the current archive's bytes already written, as the progress line along the
    // window's top edge: a single large file or a run of one archive, whose overall bar stays
    // greyed, still shows how far it is.
    void showWrittenBytes(qint64 done, qint64 total);
    int writtenPercent() const { return m_writtenLine.percent(); }
    const TProgressLine &writtenLine() const { return m_writtenLine; }

    // Read by the run on its own thread.
    bool cancelRequested() const { return m_cancelRequested.load(); }
    void BtnCancelClick();

    // Normal, error or paused look of the overall bar.
    void setOverallState(TProgressBarState state);

signals:
    void writtenPercentChanged(int percent);
    // Ctrl+Q, which would close the main window were it not disabled for the run.
    void closeProgramRequested();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *createOverallPanel();
    QLayout *createItemRow();
    void setActionColour(const QColor &colour);
    void centreOnScreen();

    std::atomic<bool> m_cancelRequested = false;
    QColor m_normalTextColour;
    TProgressLine m_writtenLine;

    // Found by these names as object names, too (tests).
    QLabel *LbAktion = nullptr;
    QWidget *PnGesamt = nullptr;
    QLabel *LbGesamt = nullptr;
    TExtProgressBar *PBGesamt = nullptr;
    ElidedLabel *LbEinzel = nullptr;
    ElidedLabel *TxtEinzel = nullptr;
    QPushButton *BtnCancel = nullptr;
};
