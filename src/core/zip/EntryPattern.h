#pragma once

#include <QRegularExpression>
#include <QString>

// One include pattern of an extraction: a stored name or a wildcard. Matching is without regard
// to case, "*" also matches "/", "?" matches one character and "[...]" a set (negated with "!" or
// "^"), as extraction always matched. "/" separates folders in names (the reader turns the "\"
// of entries made on DOS/Windows hosts into "/"); a "\" in a pattern matches a "\" of a Linux
// file name, and, for those who type Windows paths, a "/" as well.
class EntryPattern
{
public:
    explicit EntryPattern(const QString &pattern);

    bool isWildcard() const { return m_isWildcard; }
    // For a stored name, the name to look up, and the same with "/" for every "\" (looked up
    // when the name itself is not found; the text itself when it holds no "\").
    const QString &text() const { return m_text; }
    const QString &slashedText() const { return m_slashedText; }
    // name as listed, with "/" as separator
    bool matches(const QString &name) const;

private:
    QString m_text;
    QString m_slashedText;
    bool m_isWildcard = false;
    QRegularExpression m_expression;
};
