#pragma once

#include <QList>

class QAbstractButton;

// Makes Tab enter a group of radio buttons at its checked button, as desktop dialogs do; the
// arrow keys move within the group. With none checked, Tab stops at each button.
void keepTabStopOnCheckedButton(const QList<QAbstractButton *> &group);
