#pragma once

#include "gui/util/TExtDialog.h"

// The configured messages of the main window, one instance each, as the window keeps them for
// the whole run.
struct MainMessages
{
    explicit MainMessages(QObject *owner);

    TExtDialog MsgWrongVersion;
    TExtDialog MsgSuffixFalsch;
    TExtDialog MsgDateiFehlerhaft;
    TExtDialog MsgException;
    TExtDialog DlgGeaendert;
    TExtDialog MsgZipExists;
    TExtDialog MsgKeinZipArchiv;
    TExtDialog DlgZipDelete;
    TExtDialog MsgReadError; // the plain message box of a damaged job file
    TExtDialog MsgInfos;     // name, version and build of the program
};
