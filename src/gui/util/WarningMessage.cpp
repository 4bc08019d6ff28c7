/*
 * Passes the text as the argument of a lone "%s", so that "%" and "&" in it stay literal.
 */
#include "gui/util/WarningMessage.h"

#include "gui/util/TExtDialog.h"

#include <QWidget>

void showWarning(QWidget *parent, const QString &text)
{
    TExtDialog message(parent);
    message.useMessageLook();
    message.DialogType = TMsgDlgType::mtWarning;
    message.Title = QStringLiteral("Fehler!");
    message.Info = {QStringLiteral("%s")};
    (void)message.ExecuteFmt({text});
}
