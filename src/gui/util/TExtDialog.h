#pragma once

#include "gui/util/MsgDlgTypes.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The message dialog through which every confirmation, warning and error of the program goes.
// A window holds configured instances; Execute/ExecuteFmt build a new dialog window each time,
// show it modally and return the result of the button that closed it.
//
// The properties are plain members, set before Execute, as with the other settings records of
// the program; Execute reads them as they stand and corrects BtnSystem and BtnDefault on use.
class TExtDialog : public QObject
{
    Q_OBJECT

public:
    // Results of the buttons; callers compare with mrYes for confirmations.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int mrAbort = 3;
    static constexpr int mrRetry = 4;
    static constexpr int mrIgnore = 5;
    static constexpr int mrYes = 6;
    static constexpr int mrNo = 7;
    static constexpr int mrAll = 8;

    struct Button
    {
        MsgDlgBtn kind;
        QString caption;
        int result;
        QString accelCaption; // the caption with its "&" mnemonic, as the window shows it
    };

    // Everything a message says, as it is shown. A message handler receives it instead of a
    // window being shown.
    struct Message
    {
        TMsgDlgType type = TMsgDlgType::mtCustom;
        QString title;           // the caption shown, the type's one when Title is empty
        QString text;            // as the user reads it: lines joined by "\n", "&" marks resolved
        QList<Button> buttons;   // in the order shown, never empty
        int defaultButton = 0;   // 0-based index into buttons: Enter and the focus
        int escapeResult = 0;    // result of Escape and of closing the window; 0: none
        QString checkBoxCaption; // empty: no check box
        bool checkBoxChecked = false; // state on opening; a handler sets the state it chose

        int defaultResult() const { return buttons.at(defaultButton).result; }
        bool hasButtonResult(int result) const;
    };

    // Returns the result of the button it chooses; a result of no shown button counts as the
    // default button's.
    using MessageHandler = std::function<int(Message &)>;

    explicit TExtDialog(QObject *owner = nullptr);

    QString Title;
    QStringList Info;
    TMsgDlgType DialogType = TMsgDlgType::mtCustom;
    MsgDlgButtons BtnSystem = MsgDlgBtn::mbOK;
    int BtnDefault = 1; // 1-based position among the buttons shown
    QString CheckBoxCaption;
    bool CheckBoxChecked = false;
    TAlignment Alignment = TAlignment::taLeftJustify;
    TBevelSize Bevel = TBevelSize::bsNone;
    TBevelShape BevelShape = TBevelShape::bsBox;
    TBevelStyle BevelStyle = TBevelStyle::bsLowered;
    TDlgPos Position = TDlgPos::poScreenCenter;
    bool ModulSound = true; // the program-wide sound switch decides, not Sound
    bool Sound = true;
    std::optional<QFont> Font;    // unset: the owning window's font
    std::optional<QFont> BtnFont; // unset: the owning window's font
    bool ShowAccelChar = true;

    // The look most of the program's messages share: centred text with a line under it, the
    // dialog centred on the active window.
    void useMessageLook();

    // Shows the lines of Info exactly as they are ("%s" stays "%s").
    int Execute();
    // Fills each "%s" of the lines with the next argument, taken literally: neither a "%"
    // nor an "&" inside an argument means anything.
    int ExecuteFmt(const QStringList &args);

    // When set, no window is shown: the handler answers every message. Used by tests and by
    // unattended runs without a display. An empty handler switches it off.
    static void setMessageHandler(MessageHandler handler);
    // The program-wide sound switch; on for the whole run unless switched off.
    static void setProgramSound(bool on);

    static QString defaultTitle(TMsgDlgType type);

private:
    // markedText: the final text, in which "&" marks underlining when ShowAccelChar is set.
    Message buildMessage(const QString &markedText) const;
    int show(const QString &markedText);
    int showWindow(Message &message, const QString &markedText) const;
    bool soundWanted() const;
    QWidget *ownerWindow() const;
};
