/*
 * Turns the properties of a dialog object into one complete message and obtains an answer to it.
 * Both execute methods join the lines of Info and pass the text to show(), which builds the
 * Message and gives it either to the installed handler or to a real window. Both routes get the
 * same Message, so a handler meets the title, text and buttons a user would see. The handler and
 * the sound switch belong to the whole process, not to one instance.
 */
#include "gui/util/TExtDialog.h"

#include "gui/util/DialogPlacement.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/ExtDialogWindow.h"
#include "gui/util/MessageText.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

struct ButtonDefinition
{
    MsgDlgBtn kind;
    const char16_t *caption;
    const char16_t *accelCaption; // with the letter that Alt answers with, as the window shows it
    int result;
};

// The order in which buttons are shown, whatever order a caller has in mind. "OK" answers to
// Enter; the others can be chosen from the keyboard by their letter.
constexpr std::array<ButtonDefinition, 8> ButtonOrder{{
    {MsgDlgBtn::mbYes, u"Ja", u"&Ja", TExtDialog::mrYes},
    {MsgDlgBtn::mbNo, u"Nein", u"&Nein", TExtDialog::mrNo},
    {MsgDlgBtn::mbOK, u"OK", u"OK", TExtDialog::mrOk},
    {MsgDlgBtn::mbCancel, u"Abbrechen", u"&Abbrechen", TExtDialog::mrCancel},
    {MsgDlgBtn::mbAbort, u"Abbrechen", u"&Abbrechen", TExtDialog::mrAbort},
    {MsgDlgBtn::mbRetry, u"Wiederholen", u"&Wiederholen", TExtDialog::mrRetry},
    {MsgDlgBtn::mbIgnore, u"Ignorieren", u"&Ignorieren", TExtDialog::mrIgnore},
    {MsgDlgBtn::mbAll, u"Alle", u"A&lle", TExtDialog::mrAll},
}};

TExtDialog::MessageHandler &messageHandler()
{
    // Created on first use, so it can be set or asked from any other static initialisation without
    // depending on its order.
    static TExtDialog::MessageHandler handler;
    return handler;
}

bool &programSound()
{
    static bool on = true;
    return on;
}

// Escape answers "Abbrechen" when it is shown, else "Nein"; a notice with "OK" is acknowledged
// by Escape as by its button. Any other set needs a button to be chosen.
int escapeResultOf(MsgDlgButtons buttons)
{
    if (buttons.testFlag(MsgDlgBtn::mbCancel))
        return TExtDialog::mrCancel;
    if (buttons.testFlag(MsgDlgBtn::mbNo))
        return TExtDialog::mrNo;
    if (buttons.testFlag(MsgDlgBtn::mbOK))
        return TExtDialog::mrOk;
    // Reached for sets such as "Wiederholen" with "Ignorieren". 0 is no button's result, since the
    // mr values start at 1.
    return 0;
}

} // namespace

bool TExtDialog::Message::hasButtonResult(int result) const
{
    return std::any_of(buttons.cbegin(), buttons.cend(),
                       [result](const Button &button) { return button.result == result; });
}

TExtDialog::TExtDialog(QObject *owner) : QObject(owner) {}

void TExtDialog::useMessageLook()
{
    // Overwrites these members whatever they held, so a caller that wants one of them different
    // sets it afterwards.
    Alignment = TAlignment::taCenter;
    Bevel = TBevelSize::bsTextOnly;
    BevelShape = TBevelShape::bsBottomLine;
    Position = TDlgPos::poActiveCenter;
}

QString TExtDialog::defaultTitle(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warnung!");
    case TMsgDlgType::mtError:
        return QStringLiteral("Fehler!");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Hinweis:");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Bestätigung:");
    case TMsgDlgType::mtCustom:
        break;
    }
    return QStringLiteral("Information:");
}

void TExtDialog::setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

void TExtDialog::setProgramSound(bool on)
{
    programSound() = on;
}

int TExtDialog::Execute()
{
    return show(Info.join(QLatin1Char('\n')));
}

int TExtDialog::ExecuteFmt(const QStringList &args)
{
    QStringList literalArgs = args;
    // The text is read for "&" marks later on, so those inside the arguments are escaped first,
    // while the marks in Info itself keep their meaning.
    if (ShowAccelChar) {
        for (QString &arg : literalArgs)
            arg = escapeAccelChars(arg);
    }
    return show(formatPlaceholders(Info.join(QLatin1Char('\n')), literalArgs));
}

TExtDialog::Message TExtDialog::buildMessage(const QString &markedText) const
{
    Message message;
    message.type = DialogType;
    message.title = Title.isEmpty() ? defaultTitle(DialogType) : Title;
    const QString text = normalizeLineBreaks(markedText);
    message.text = ShowAccelChar ? accelTextToPlain(text) : text;

    // An empty set would leave the message without a button, and the default button below needs at
    // least one.
    const MsgDlgButtons shown = BtnSystem ? BtnSystem : MsgDlgButtons(MsgDlgBtn::mbOK);
    for (const ButtonDefinition &definition : ButtonOrder) {
        if (shown.testFlag(definition.kind))
            message.buttons.append({definition.kind, QString::fromUtf16(definition.caption),
                                    definition.result,
                                    QString::fromUtf16(definition.accelCaption)});
    }
    // BtnDefault counts the shown buttons in the order of ButtonOrder. With "Ja" and "Nein" shown,
    // 2 gives index 1, "Nein"; 5 is clamped to the same button and 0 to "Ja".
    message.defaultButton = std::clamp(BtnDefault, 1, int(message.buttons.size())) - 1;
    message.escapeResult = escapeResultOf(shown);
    message.checkBoxCaption = CheckBoxCaption;
    message.checkBoxChecked = CheckBoxChecked;
    return message;
}

int TExtDialog::show(const QString &markedText)
{
    Message message = buildMessage(markedText);
    // The message goes by reference on both routes, because the check box state comes back in it.
    int result = messageHandler() ? messageHandler()(message) : showWindow(message, markedText);
    if (!message.hasButtonResult(result))
        result = message.defaultResult();
    // Without a check box the member keeps its value, even if a handler changed the state in the
    // message.
    if (!CheckBoxCaption.isEmpty())
        CheckBoxChecked = message.checkBoxChecked;
    return result;
}

int TExtDialog::showWindow(Message &message, const QString &markedText) const
{
    QWidget *owner = ownerWindow();
    const QFont ownerFont = owner ? owner->font() : QApplication::font();
    ExtDialogLook look;
    // The window needs the marked text: in message.text the marks are already resolved.
    look.richText = accelTextToHtml(markedText, ShowAccelChar);
    look.alignment = Alignment;
    look.bevel = Bevel;
    look.bevelShape = BevelShape;
    look.bevelStyle = BevelStyle;
    look.font = Font.value_or(ownerFont);
    look.buttonFont = BtnFont.value_or(ownerFont);

    // Held by a guard: the parent window may go away while the dialog is open.
    QPointer<ExtDialogWindow> dialog =
        new ExtDialogWindow(message, look, dialogParentWindow(owner));
    // The size must be settled first, since the position below is worked out from the frame size.
    dialog->adjustSize();
    dialog->winId(); // a created window knows its frame, where the platform tells it early
    if (const auto position = dialogPosition(Position, dialog->frameGeometry().size(), owner))
        dialog->move(*position);
    if (soundWanted())
        QApplication::beep();
    const int result = execDialog(*dialog);
    // The dialog was destroyed along with its parent. Its check box can no longer be read, so the
    // message keeps the opening state, and a result of 0 is replaced in show().
    if (!dialog)
        return message.escapeResult;
    message.checkBoxChecked = dialog->checkBoxChecked();
    delete dialog;
    return result;
}

bool TExtDialog::soundWanted() const
{
    return ModulSound ? programSound() : Sound;
}

QWidget *TExtDialog::ownerWindow() const
{
    auto *owner = qobject_cast<QWidget *>(parent());
    // The owner may be a control inside a window; its top-level window counts. An owner that is no
    // widget gives null, and the application's font is used.
    return owner ? owner->window() : nullptr;
}
