/*
 * Settles once, at construction, whether a pattern is compared as text or through a regular
 * expression, so that matching many names repeats no parsing.
 */
#include "core/zip/EntryPattern.h"

#include "core/util/Wildcard.h"

EntryPattern::EntryPattern(const QString &pattern)
    : m_text(pattern), m_slashedText(QString(pattern).replace(QLatin1Char('\\'), QLatin1Char('/')))
{
    m_isWildcard = m_text.contains(QLatin1Char('*')) || m_text.contains(QLatin1Char('?')) ||
                   m_text.contains(QLatin1Char('['));
    if (m_isWildcard)
        m_expression = wildcardExpression(m_text, WildcardDialect::ExtractionPath);
}

bool EntryPattern::matches(const QString &name) const
{
    // The pattern a\b.txt fits both a\b.txt and a/b.txt.
    if (!m_isWildcard)
        return name.compare(m_text, Qt::CaseInsensitive) == 0 ||
               name.compare(m_slashedText, Qt::CaseInsensitive) == 0;
    return m_expression.match(name).hasMatch();
}
