/*
 * Asks for one line of text through the installed handler or, without one, through a window run by
 * execDialog. Both routes write the caller's value only after an accepted answer.
 */
#include "gui/util/InputTextDialog.h"

#include "gui/util/DialogPlacement.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/InputTextWindow.h"

#include <QPointer>

namespace {

InputTextHandler &inputTextHandler()
{
    static InputTextHandler handler;
    return handler;
}

bool answerByHandler(const QString &caption, const QString &prompt, QString &value, int maxLength)
{
    InputTextRequest request{caption, prompt, value, maxLength};
    if (!inputTextHandler()(request))
        return false;
    // The cut comes before the blank test: with maxLength 3, three blanks followed by "x" count as
    // a cancel.
    QString answer = maxLength > 0 ? request.value.left(maxLength) : request.value;
    if (answer.trimmed().isEmpty())
        return false;
    value = answer;
    return true;
}

} // namespace

void setInputTextHandler(InputTextHandler handler)
{
    inputTextHandler() = std::move(handler);
}

bool InputTextDialog(const QString &caption, const QString &prompt, QString &value, int maxLength,
                     int minWidth)
{
    if (inputTextHandler())
        return answerByHandler(caption, prompt, value, maxLength);

    // Held by a guard: the parent window may go away while the dialog is open.
    QPointer<InputTextWindow> dialog = new InputTextWindow(caption, prompt, value, maxLength,
                                                           minWidth, dialogParentWindow(nullptr));
    // The guard is tested after execDialog returns, so a window destroyed meanwhile counts as a
    // cancel and text() is not called on it.
    const bool accepted = execDialog(*dialog) == QDialog::Accepted && dialog;
    if (accepted)
        value = dialog->text();
    delete dialog;
    return accepted;
}
