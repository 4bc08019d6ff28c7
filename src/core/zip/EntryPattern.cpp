#include "core/zip/EntryPattern.h"

namespace {

// Qt 6.4's wildcard conversion keeps "*" from matching "/", which extraction patterns need
// ("*.txt" selects text files in every folder), so the few wildcard characters are translated
// here and everything else is escaped by Qt.
QString WildcardToExpression(const QString &pattern)
{
    QString expression;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*')) {
            expression += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            expression += QLatin1Char('.');
        } else if (c == QLatin1Char('[') && pattern.indexOf(QLatin1Char(']'), i + 2) > i) {
            const qsizetype close = pattern.indexOf(QLatin1Char(']'), i + 2);
            QString set = pattern.mid(i + 1, close - i - 1);
            QString negation;
            if (set.startsWith(QLatin1Char('!')) || set.startsWith(QLatin1Char('^'))) {
                negation = QStringLiteral("^");
                set.remove(0, 1);
            }
            set.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            set.replace(QLatin1Char('['), QLatin1String("\\["));
            set.replace(QLatin1Char('^'), QLatin1String("\\^"));
            expression += QLatin1Char('[') + negation + set + QLatin1Char(']');
            i = close;
        } else if (c == QLatin1Char('\\')) {
            expression += QLatin1String("[\\\\/]");
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    return QRegularExpression::anchoredPattern(expression);
}

} // namespace

EntryPattern::EntryPattern(const QString &pattern)
    : m_text(pattern), m_slashedText(QString(pattern).replace(QLatin1Char('\\'), QLatin1Char('/')))
{
    m_isWildcard = m_text.contains(QLatin1Char('*')) || m_text.contains(QLatin1Char('?')) ||
                   m_text.contains(QLatin1Char('['));
    if (m_isWildcard)
        m_expression = QRegularExpression(WildcardToExpression(m_text),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
}

bool EntryPattern::matches(const QString &name) const
{
    if (!m_isWildcard)
        return name.compare(m_text, Qt::CaseInsensitive) == 0 ||
               name.compare(m_slashedText, Qt::CaseInsensitive) == 0;
    return m_expression.match(name).hasMatch();
}
