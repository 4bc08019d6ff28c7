#pragma once

#include "core/engine/RunObserver.h"

#include <QProgressBar>

// A progress bar with a state: normal (green), error (red) or paused (yellow). A disabled bar
// stays grey whatever its state, so a greyed-out part of a window looks greyed out.
class TExtProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit TExtProgressBar(QWidget *parent = nullptr);

    TProgressBarState state() const { return m_state; }
    void setState(TProgressBarState state);

    static QColor stateColor(TProgressBarState state);

private:
    TProgressBarState m_state = TProgressBarState::pbsNormal;
};
