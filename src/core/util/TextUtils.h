#pragma once

#include <QString>
#include <QStringList>

// "9.999 Bytes", "10,0 KB", "1,0 MB" with the separators of the default locale.
QString SizeText(qint64 bytes);
// ZeroPad(8, 2) gives "08".
QString ZeroPad(int value, int digits);
// Character at the 1-based position, or QChar(0) outside the text.
QChar CharAt(const QString &text, int position);
// The text without blanks, white space and control characters (such as \x01, which
// QString::trimmed keeps) at either end.
QString trimmedOfControls(const QString &text);
// The parts of the text between blanks, CR and LF, trimmed of controls; empty parts left out.
QStringList SplitWords(const QString &text);
QString JoinWithBlanks(const QStringList &list);

// The text as one line for a terminal or a log read line by line: "\\", "\t", "\n", "\r" and
// "\xNN" for every other control character (C0, DEL, C1), so that no name can forge a line or
// reach the terminal as a command.
QString consoleEscaped(const QString &text);

// The lines of a text; a line ends at CR, LF or CR LF, and a final line break adds no line.
QStringList textToLines(const QString &text);
// Each line followed by CR LF; no lines give an empty text.
QString linesToText(const QStringList &lines);
