#pragma once

#include <QString>

// The folder separator of native paths. Kept in one place so that a port changes one constant.
inline constexpr QChar PathDelimiter = QLatin1Char('/');

// Folder of the program file, with trailing separator.
QString ProgramFolder();
// The system's temporary folder, with trailing separator.
QString TempFolder();

struct SplitPathResult
{
    QString folder; // up to and including the last separator
    QString name;   // the rest
};
// Splits after the last separator ("/home/a/x.zip" -> "/home/a/", "x.zip").
SplitPathResult SplitPath(const QString &path);

QString IncludeTrailingChar(const QString &text, QChar ch);
// "/" with '/' gives an empty text; callers that show or open a folder treat that as "/".
QString ExcludeTrailingChar(const QString &text, QChar ch);

// Number of folders directly in the folder whose name does not begin with ".".
int CountSubfolders(const QString &folder);
// Removes the empty folder tree below and including the folder; folders holding files stay.
void RemoveFolderTree(const QString &folder);
