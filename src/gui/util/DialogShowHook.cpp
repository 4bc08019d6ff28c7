#include "gui/util/DialogShowHook.h"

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

int execDialog(QDialog &dialog)
{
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
