#pragma once

#include "gui/util/TExtDialog.h"

// The messages of the template dialogs, configured once per dialog that shows them.
struct TemplateMessages
{
    explicit TemplateMessages(QObject *owner);

    TExtDialog MsgLeererBez;
    TExtDialog MsgDoppelterBez; // %s: the name typed
    TExtDialog MsgKeinPlatzhalter;
    TExtDialog MsgGleichImNamen; // "=" would end the name in the stored line
    TExtDialog DlgLoeschen;      // %s: the template's name
    TExtDialog DlgAenderungen;
};
