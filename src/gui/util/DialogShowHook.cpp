#include "gui/util/DialogShowHook.h"

#include "gui/util/DialogPlacement.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {

DialogShowHook &showHook()
{
    static DialogShowHook hook;
    return hook;
}

} // namespace

void setDialogShowHook(DialogShowHook hook)
{
    showHook() = std::move(hook);
}

namespace {

// Marks a dialog this file placed, so that it is centred anew the next time.
const char *const PlacedHere = "packwartPlacedHere";

// Qt centres a dialog on its parent window even when that window is not shown (a dialog that
// opens before the dialog it belongs to): that is a fixed spot near the screen's corner. Such a
// dialog is centred on the window the user works in instead.
void placeOnWhatTheUserSees(QDialog &dialog)
{
    if (dialog.property(PlacedHere).toBool()) {
        dialog.setAttribute(Qt::WA_Moved, false);
        dialog.setProperty(PlacedHere, false);
    }
    const QWidget *parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (dialog.isVisible() || dialog.testAttribute(Qt::WA_Moved) || !parent || parent->isVisible())
        return;
    dialog.adjustSize();
    dialog.winId(); // a created window knows its frame, where the platform tells it early
    if (const auto position =
            dialogPosition(TDlgPos::poActiveCenter, dialog.frameGeometry().size(), nullptr)) {
        dialog.move(*position);
        dialog.setProperty(PlacedHere, true);
    }
}

} // namespace

int execDialog(QDialog &dialog)
{
    placeOnWhatTheUserSees(dialog);
    if (showHook()) {
        // A zero timer fires only inside the modal loop, when the dialog is already shown. It is
        // a real timer, not a posted call (as the static single shot of 0 ms is): a hook that
        // waits in a loop of its own from inside a posted call never sees the events posted just
        // before it under the GLib event loop, which counts them as already being delivered.
        auto *timer = new QTimer(&dialog);
        timer->setSingleShot(true);
        timer->setInterval(0);
        QPointer<QDialog> target(&dialog);
        QObject::connect(timer, &QTimer::timeout, &dialog, [timer, target, hook = showHook()] {
            timer->deleteLater();
            if (target)
                hook(target.data());
        });
        timer->start();
    }
    return dialog.exec();
}
