#pragma once

#include <QByteArray>
#include <QString>

// Code page 1252 is only used where a file format asks for it (ASCII strings of job files
// written elsewhere, register files carried over from Windows). The five bytes the code page
// leaves undefined map to the control characters of the same number.
namespace Cp1252 {
QString toUnicode(const QByteArray &bytes);
// Characters the code page cannot hold become '?'.
QByteArray fromUnicode(const QString &text);
bool canEncode(const QString &text);
} // namespace Cp1252
