#pragma once

#include <QRegularExpression>
#include <QString>

// One include pattern of an extraction: a stored name or a wildcard. Matching is without regard
// to case, "*" also matches "/", "?" matches one character and "[...]" a set (negated with "!" or
// "^"), as extraction always matched. Backslashes count as "/" in names and patterns.
class EntryPattern
{
public:
    explicit EntryPattern(const QString &pattern);

    bool isWildcard() const { return m_isWildcard; }
    // The pattern with "/" as separator; for a stored name the name to look up.
    const QString &text() const { return m_text; }
    // name with "/" as separator (NormalizedName)
    bool matches(const QString &normalizedName) const;

    static QString NormalizedName(const QString &storedName);

private:
    QString m_text;
    bool m_isWildcard = false;
    QRegularExpression m_expression;
};
