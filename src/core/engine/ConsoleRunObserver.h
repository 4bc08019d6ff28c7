#pragma once

#include "core/engine/RunObserver.h"

#include <QElapsedTimer>
#include <QTextStream>

// Shows an unattended run without a display as lines of text: the caption, the action of each
// archive, every stored name, the status texts of verification and the byte progress of large
// writes at most once per progress interval. A cancel is asked for by SIGINT or SIGTERM once
// installCancelSignals() has run; a signal that came before the run started is kept, since the
// user wanted the run to stop.
class ConsoleRunObserver : public RunObserver
{
public:
    // Without a stream the lines go to standard error.
    explicit ConsoleRunObserver(QTextStream *out = nullptr);

    // Milliseconds between two progress lines; 5 seconds unless set.
    void setProgressInterval(int milliseconds) { m_progressInterval = milliseconds; }

    void runStarted(const QString &caption, int overallCount) override;
    void itemStarted(const QString &label, const QString &action) override;
    void overallProgress(int position) override;
    void storedFile(const QString &storedName) override;
    void writeProgress(qint64 done, qint64 total) override;
    void overallState(TProgressBarState state) override;
    void runFinished() override;

    bool isCancelRequested() override;

    void statusShow(const QString &text) override;
    void statusText(const QString &text) override;
    void statusHide() override;
    void lineStart(int total) override;
    void lineStep() override;

private:
    // perFile: one of a run's many lines, written out with those around it a few times a second
    // rather than one system call each.
    void writeLine(const QString &line, bool perFile = false);
    bool progressLineDue();
    void restartProgress();
    bool noteCancel();

    QTextStream m_standardError;
    QTextStream &m_out;
    int m_progressInterval = 5000;
    QElapsedTimer m_sinceProgressLine;
    QElapsedTimer m_sinceFlush;
    int m_overallCount = 0;
    int m_overallPosition = 0;
    int m_lineTotal = 1;
    int m_linePosition = 0;
    bool m_cancelNoted = false;
    bool m_dotsPending = false;
};
