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
        // A zero timer fires only inside the modal loop, when the dialog is already shown.
        QPointer<QDialog> target(&dialog);
        QTimer::singleShot(0, &dialog, [target, hook = showHook()] {
            if (target)
                hook(target.data());
        });
    }
    return dialog.exec();
}
