#pragma once

#include <QString>
#include <QStringList>

// Command-line lookups over the arguments 1..n (the program itself is never part of args).
// A prefix that ends with "=" ("/a=", "--run=") matches the beginning of an argument; any other
// prefix ("/h", "--hidden") must be the whole argument. Both without regard to case. On Linux an
// absolute path begins with "/", so "/home/anna/x.pwk" must not count as "/h".
bool HasParam(const QStringList &args, const QString &prefix);
// Text after the prefix of the first argument that matches it as HasParam does, whole (a job
// file may lie deeper than 255 characters), with blanks and control characters trimmed; empty when
// no argument matches.
QString ParamValue(const QStringList &args, const QString &prefix);
// First argument that is not a switch and whose extension (with dot) equals ext, without regard
// to case. Switches are arguments beginning with "-", "/a=" (any case) and "/h" as a whole
// argument: on Linux an absolute path begins with "/", so "/" alone cannot mark a switch.
// (The value after a separate "--run" is the caller's to leave out.)
QString FirstParamWithExt(const QStringList &args, const QString &ext);

// Starts a program detached (or waits for it); false when it could not be started. The new
// process gets no working folder of ours and none of our standard channels.
bool RunProgram(const QString &program, const QStringList &arguments, bool wait);
