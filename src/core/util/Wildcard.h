#pragma once

#include <QRegularExpression>
#include <QString>

// The two wildcard dialects of the program, both without regard to case.
//
// NameList: the wildcards of a source folder and the patterns of file types are matched against
// one file name. Only "*" and "?" are wildcards and neither matches "/"; "[" is an ordinary
// character, because file names hold brackets far more often than anyone types a set.
//
// ExtractionPath: the include patterns of an extraction are matched against a whole stored path,
// as extraction always matched: "*" also matches "/" ("*.txt" selects text files in every
// folder), "[...]" is a set (negated with "!" or "^"), and a "\" matches a "\" of a Linux file
// name as well as the "/" of those who type Windows paths.
enum class WildcardDialect
{
    NameList,
    ExtractionPath,
};

QRegularExpression wildcardExpression(const QString &pattern, WildcardDialect dialect);
