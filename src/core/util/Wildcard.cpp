/*
 * Translates a wildcard pattern into a regular expression for one of two dialects. Name lists go
 * through Qt's own conversion after "[" is made literal; extraction paths are translated character
 * by character, because there "*" must cross "/".
 */
#include "core/util/Wildcard.h"

namespace {

QString nameListExpression(QString pattern)
{
    // A set holding only "[" matches that character itself: "a[1]" becomes "a[[]1]", which matches
    // the name "a[1]".
    pattern.replace(QLatin1Char('['), QStringLiteral("[[]"));
    return QRegularExpression::wildcardToRegularExpression(pattern);
}

// Qt's conversion keeps "*" from matching "/", so the few wildcard characters are translated
// here and everything else is escaped by Qt.
QString extractionPathExpression(const QString &pattern)
{
    QString expression;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*')) {
            expression += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            expression += QLatin1Char('.');
        } else if (c == QLatin1Char('[') && pattern.indexOf(QLatin1Char(']'), i + 2) > i) {
            // The search starts two places on, so a "]" right after "[" belongs to the set: "[]a]"
            // matches "]" or "a". Without a closing bracket "[" is escaped as an ordinary
            // character.
            const qsizetype close = pattern.indexOf(QLatin1Char(']'), i + 2);
            QString set = pattern.mid(i + 1, close - i - 1);
            QString negation;
            if (set.startsWith(QLatin1Char('!')) || set.startsWith(QLatin1Char('^'))) {
                negation = QStringLiteral("^");
                set.remove(0, 1);
            }
            // Backslashes go first, or those added for "[" and "^" would be doubled. "-" stays as
            // it is, so ranges such as "[a-c]" work.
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
    // Anchored so that the whole path must match: "*.txt" does not select "a.txt.bak".
    return QRegularExpression::anchoredPattern(expression);
}

} // namespace

QRegularExpression wildcardExpression(const QString &pattern, WildcardDialect dialect)
{
    if (dialect == WildcardDialect::NameList)
        return QRegularExpression(nameListExpression(pattern),
                                  QRegularExpression::CaseInsensitiveOption);
    // A Linux file name may contain a line feed, which "." would not match without the dot option.
    return QRegularExpression(extractionPathExpression(pattern),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}
