#pragma once

#include <QString>

#include <functional>

// What the text input dialog asks; an input handler receives it instead of a window.
struct InputTextRequest
{
    QString caption;
    QString prompt;
    QString value; // the text offered; a handler that answers OK puts its text here
    int maxLength = 0;
};

// Returns true for OK. An answer with a blank text counts as a cancel, as the OK button would
// have been disabled; a longer text is cut to the maximum length as the edit would.
using InputTextHandler = std::function<bool(InputTextRequest &)>;

// When set, no window is shown and the handler answers (tests, unattended runs). An empty
// handler switches it off.
void setInputTextHandler(InputTextHandler handler);

// Asks for a line of text. On OK value becomes the text as entered (not trimmed) and the result
// is true; otherwise value stays as it was. OK is enabled only while the trimmed text is not
// empty. maxLength 0 or less: no limit.
bool InputTextDialog(const QString &caption, const QString &prompt, QString &value, int maxLength,
                     int minWidth);
