/*
 * Small text helpers without shared state: sizes and numbers for display, trimming and splitting
 * of input, conversion between a text and its lines, and escaping for a terminal or log.
 * SplitWords trims each part with trimmedOfControls; the other functions stand alone.
 */
#include "core/util/TextUtils.h"

#include <QLocale>

QString SizeText(qint64 bytes)
{
    const QLocale locale;
    // Bytes are shown up to 10239, so the KB form starts at 10.0.
    if (bytes < 10240)
        return locale.toString(double(bytes), 'f', 0) + QStringLiteral(" Bytes");
    const qint64 kilo = bytes / 1024;
    if (kilo < 1024)
        return locale.toString(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    // Works from whole KB, the fraction being dropped already: 1572864 bytes give 1536 KB and so
    // 1.5 MB.
    return locale.toString(double(kilo) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

QString ZeroPad(int value, int digits)
{
    // The precision sets a minimum of digits and does not count the sign: -8 with 2 digits gives
    // "-08", while 123 stays "123".
    return QString::asprintf("%.*d", digits, value);
}

QChar CharAt(const QString &text, int position)
{
    if (position < 1 || position > text.size())
        return QChar(0);
    return text.at(position - 1);
}

QString trimmedOfControls(const QString &text)
{
    const auto isTrimmed = [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmed(text.at(start)))
        ++start;
    while (end > start && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QStringList SplitWords(const QString &text)
{
    QStringList words;
    qsizetype start = 0;
    const auto isBreak = [](QChar c) { return c == u' ' || c == u'\r' || c == u'\n'; };
    // Runs one step past the end so that the last word is closed like the others; the size is
    // tested first, which keeps at() in range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isBreak(text.at(i))) {
            // A tab is no break, so "a\tb" stays one word, but tabs at its ends are trimmed. Two
            // breaks in a row leave an empty part, which is dropped.
            const QString word = trimmedOfControls(text.mid(start, i - start));
            if (!word.isEmpty())
                words.append(word);
            start = i + 1;
        }
    }
    return words;
}

QString JoinWithBlanks(const QStringList &list)
{
    return list.join(u' ');
}

QStringList textToLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        lines.append(text.mid(start, end - start));
        // CR LF counts as one break; otherwise "a\r\nb" would give an empty line between "a" and
        // "b".
        if (end + 1 < text.size() && text.at(end) == u'\r' && text.at(end + 1) == u'\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

QString linesToText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString consoleEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Doubling the backslash keeps a typed backslash and "n" distinct from an escaped line
        // feed.
        if (code == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (code == u'\t')
            escaped += QStringLiteral("\\t");
        else if (code == u'\n')
            escaped += QStringLiteral("\\n");
        else if (code == u'\r')
            escaped += QStringLiteral("\\r");
        else if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            escaped += QStringLiteral("\\x%1").arg(uint(code), 2, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}
