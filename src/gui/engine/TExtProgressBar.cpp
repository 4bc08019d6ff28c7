#include "TExtProgressBar.h"

TExtProgressBar::TExtProgressBar(QWidget *parent) : QProgressBar(parent)
{
    // The percent text is not part of these bars; the bar alone shows the progress.
    setTextVisible(false);
    SetState(TProgressBarState::pbsNormal);
}

void TExtProgressBar::SetState(TProgressBarState state)
{
    m_state = state;
    // Only the active and inactive groups: the disabled group keeps the style's grey.
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, QPalette::Highlight, StateColor(state));
    setPalette(colours);
}

QColor TExtProgressBar::StateColor(TProgressBarState state)
{
    switch (state) {
    case TProgressBarState::pbsError:
        return QColor(218, 38, 38);
    case TProgressBarState::pbsPaused:
        return QColor(218, 203, 38);
    case TProgressBarState::pbsNormal:
        break;
    }
    return QColor(6, 176, 37);
}
