#pragma once

#include <QString>
#include <QStringList>

// A message of the start-up: title and lines, with "%s" where the file goes. The window shows
// it as a message dialog; a start without a display writes it to standard error.
struct StartupMessage
{
    QString title;
    QStringList lines;
};

StartupMessage msgWrongVersionText();
StartupMessage msgSuffixFalschText();
StartupMessage msgDateiFehlerhaftText();
// The plain message box of a damaged job file.
StartupMessage msgReadErrorText();

// "Title: line line ..." with each "%s" replaced by the next argument: one line of text.
QString messageLine(const StartupMessage &message, const QStringList &arguments = {});
