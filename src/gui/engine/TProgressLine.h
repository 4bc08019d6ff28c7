#pragma once

#include <QColor>
#include <QPointer>
#include <QProgressBar>

class QTimer;
class QWidget;

// A counter of position and total that shows its percent: on the status window's bar while that
// window shows, otherwise as a red line two pixels thick along the top edge of the active window
// or its focused control. The line is a small child widget laid over the target, so it needs no
// drawing into foreign widgets and vanishes with them; the target owns it.
class TProgressLine
{
public:
    TProgressLine() = default;
    TProgressLine(const TProgressLine &) = delete;
    TProgressLine &operator=(const TProgressLine &) = delete;

    // Position 0 of the total (a total below 1 counts as 1). Without a status bar the line goes
    // on the active window itself when onWindowItself is set, else on its focused control.
    void start(int total, bool onWindowItself = false, bool processMessages = true);
    // Position 0 of the total, drawn on the given widget whatever window is active (a window
    // that shows its own progress); a status bar is not used.
    void startOn(QWidget *target, int total);
    void setPosition(int value);
    void step();

    int Position() const { return m_position; }
    int total() const { return m_total; }
    int percent() const;

    // The status window hands in its bar while it shows and takes it back (nullptr) on hiding.
    void setStatusBar(QProgressBar *bar) { m_statusBar = bar; }
    QProgressBar *statusBar() const { return m_statusBar; }

    QWidget *target() const { return m_target; }
    // The drawn line, or nullptr before the first line was drawn on the current target.
    QWidget *line() const { return m_line; }
    static QColor lineColour() { return Qt::red; }

private:
    QWidget *surfaceOf(QWidget *target) const;
    void setTarget(QWidget *target);
    void drawLine(int percent);
    void eraseLine();

    int m_position = 0;
    int m_total = 1;
    QPointer<QProgressBar> m_statusBar;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_line;
    QTimer *m_lingerTimer = nullptr; // child of m_line, valid while m_line is
};

// The program-wide progress line.
TProgressLine &progressLine();
