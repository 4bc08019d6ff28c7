#pragma once

#include <QFlags>

// The settings a message dialog is configured with. The enumerator names are the ones the
// program's messages are described with, so a configuration reads the same everywhere.

enum class TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

// Bit values, so that a set of buttons is a MsgDlgButtons flag set.
enum class MsgDlgBtn : unsigned
{
    mbYes = 0x01,
    mbNo = 0x02,
    mbOK = 0x04,
    mbCancel = 0x08,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80
};
Q_DECLARE_FLAGS(MsgDlgButtons, MsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgDlgButtons)

enum class TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter
};

// What the bevel frames: nothing, the text (with the check box), or icon and text.
enum class TBevelSize
{
    bsNone,
    bsTextOnly,
    bsAll
};

enum class TBevelShape
{
    bsBox,
    bsFrame,
    bsTopLine,
    bsBottomLine,
    bsLeftLine,
    bsRightLine,
    bsSpacer
};

enum class TBevelStyle
{
    bsLowered,
    bsRaised
};

enum class TDlgPos
{
    poDefault,
    poScreenCenter,
    poAppCenter,
    poParentCenter,
    poActiveCenter
};
