/*
 * Adjusts the focus policies of a button group at the start and after each toggle.
 */
#include "gui/controls/RadioGroupTabStop.h"

#include <QAbstractButton>

#include <algorithm>

namespace {

// ClickFocus takes a button out of the Tab order but still lets the mouse focus it.
void moveTabStop(const QList<QAbstractButton *> &group)
{
    const bool anyChecked = std::any_of(group.cbegin(), group.cend(),
                                        [](const QAbstractButton *b) { return b->isChecked(); });
    for (QAbstractButton *button : group) {
        const bool stop = !anyChecked || button->isChecked();
        button->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

} // namespace

void keepTabStopOnCheckedButton(const QList<QAbstractButton *> &group)
{
    // Each connection keeps pointers to the whole group, so its buttons must live equally long.
    for (QAbstractButton *button : group)
        QObject::connect(button, &QAbstractButton::toggled, button,
                         [group] { moveTabStop(group); });
    moveTabStop(group);
}
