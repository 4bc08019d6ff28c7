#include "gui/engine/TExtProgressBar.h"

TExtProgressBar::TExtProgressBar(QWidget *parent) : QProgressBar(parent)
{
    // The percent text is not part of these bars; the bar alone shows the progress.
    setTextVisible(false);
    setState(TProgressBarState::pbsNormal);
}

void TExtProgressBar::setState(TProgressBarState state)
{
    m_state = state;
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, QPalette::Highlight, stateColor(state));
    // Greyed: an empty groove in the window's colour with a grey fill, so that an unused bar does
    // not look like a full one.
    colours.setColor(QPalette::Disabled, QPalette::Base,
                     colours.color(QPalette::Disabled, QPalette::Window));
    colours.setColor(QPalette::Disabled, QPalette::Highlight, QColor(160, 160, 160));
    setPalette(colours);
}

QColor TExtProgressBar::stateColor(TProgressBarState state)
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
