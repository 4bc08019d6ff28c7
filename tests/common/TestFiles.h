#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Files that tests make and read back.
namespace TestFiles {

// Writes content to path, creating missing folders, and sets the modification time when one is
// given. A fixture that cannot be written ends the test program: no test result means anything
// without its files, and helpers that are no test functions cannot fail a test themselves.
void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified = {});
// The whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);
// The file's inode, 0 when there is none. A file replaced by another, even one with the same
// bytes and time, has another inode; this tells an untouched file from a rewritten one.
quint64 inodeOf(const QString &path);

} // namespace TestFiles
