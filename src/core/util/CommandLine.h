#pragma once

#include <QString>
#include <QStringList>

// Command-line lookups over the arguments 1..n (the program itself is never part of args).
bool HasParam(const QStringList &args, const QString &prefix);
// Text after the prefix of the first argument that begins with it (without regard to case),
// at most 255 characters, with blanks and control characters trimmed.
QString ParamValue(const QStringList &args, const QString &prefix);
// First argument that is not a switch and whose extension (with dot) equals ext, without regard
// to case. Switches are arguments beginning with "-", "/a=" (any case) and "/h" as a whole
// argument: on Linux an absolute path begins with "/", so "/" alone cannot mark a switch.
QString FirstParamWithExt(const QStringList &args, const QString &ext);

// Starts a program detached (or waits for it); false when it could not be started.
bool RunProgram(const QString &program, const QStringList &arguments, bool wait);
