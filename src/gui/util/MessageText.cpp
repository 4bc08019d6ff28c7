/*
 * Fills placeholders in message texts and converts their "&" marks to plain or rich text. Each
 * function returns a new string and leaves its input unchanged. accelTextToHtml runs
 * normalizeLineBreaks first, so escapedChar meets no carriage returns.
 */
#include "gui/util/MessageText.h"

namespace {

constexpr QChar Accel = QLatin1Char('&');
constexpr QChar LineFeed = QLatin1Char('\n');

QString escapedChar(QChar ch)
{
    return ch == LineFeed ? QStringLiteral("<br>") : QString(ch).toHtmlEscaped();
}

} // namespace

QString formatPlaceholders(const QString &text, const QStringList &args)
{
    QString result;
    result.reserve(text.size());
    qsizetype nextArg = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        // With the single argument "a%s", the text "%s 5%% %s" gives "a%s 5% %s": the last "%s"
        // finds no argument and is copied character by character.
        if (ch == QLatin1Char('%') && next == QLatin1Char('s') && nextArg < args.size()) {
            result += args.at(nextArg++);
            ++i;
        } else if (ch == QLatin1Char('%') && next == QLatin1Char('%')) {
            result += ch;
            ++i;
        } else {
            result += ch;
        }
    }
    return result;
}

QString escapeAccelChars(const QString &text)
{
    QString result = text;
    return result.replace(Accel, QStringLiteral("&&"));
}

QString normalizeLineBreaks(const QString &text)
{
    QString result = text;
    // Pairs go first; otherwise CR LF would end up as two line feeds.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result.replace(QLatin1Char('\r'), LineFeed);
}

QString accelTextToPlain(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after a mark is copied without being tested as a mark itself, so "&&&x"
        // gives "&x".
        if (text.at(i) == Accel && i + 1 < text.size())
            ++i;
        result += text.at(i);
    }
    return result;
}

QString accelTextToHtml(const QString &text, bool showAccelChar)
{
    const QString source = normalizeLineBreaks(text);
    QString html = QStringLiteral("<div style=\"white-space:pre-wrap\">");
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar ch = source.at(i);
        if (!showAccelChar || ch != Accel || i + 1 == source.size()) {
            html += escapedChar(ch);
            continue;
        }
        const QChar marked = source.at(++i);
        // A mark before a line feed is dropped and leaves a plain break, with nothing underlined.
        if (marked == Accel || marked == LineFeed)
            html += escapedChar(marked);
        else
            html += QStringLiteral("<u>") % escapedChar(marked) % QStringLiteral("</u>");
    }
    return html + QStringLiteral("</div>");
}
