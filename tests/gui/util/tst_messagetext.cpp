/*
 * Checks the helpers that fill placeholders into message texts and turn accelerator marks into
 * rich text for labels. The HTML is not compared as a string: it is loaded into a text document,
 * and the visible text and underlined characters are read back, so the markup may change as long
 * as the result looks the same. The plain-text variant is held to the same expected strings.
 */
#include "gui/util/MessageText.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// What a label shows for the rich text: the plain text and the characters drawn underlined.
struct Rendered
{
    QString plain;
    QString underlined;
};

Rendered render(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    Rendered rendered;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Character formats belong to fragments, which are runs of equal format inside a block.
        // Underlined runs are joined in document order without a separator, so two marked letters
        // would appear side by side.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().fontUnderline())
                rendered.underlined += fragment.text();
        }
    }
    // Line breaks inside a paragraph come back as the line separator character.
    rendered.plain = document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
    return rendered;
}

} // namespace

class TestMessageText : public QObject
{
    Q_OBJECT

private slots:
    // Only %s and %% have a meaning here, and the text is read once from left to right. An
    // inserted argument is not scanned again, so "%s%1%2" as an argument appears unchanged and
    // does not use up the next one.
    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in order") << QStringLiteral("%s und %s") << QStringList{u"a"_qs, u"b"_qs}
                                  << QStringLiteral("a und b");
        QTest::newRow("argument holds placeholders")
            << QStringLiteral("\"%s\" %s") << QStringList{u"%s%1%2"_qs, u"x"_qs}
            << QStringLiteral("\"%s%1%2\" x");
        QTest::newRow("argument holds percent pairs")
            << QStringLiteral("%s") << QStringList{u"100%% %d"_qs} << QStringLiteral("100%% %d");
        QTest::newRow("double percent in text")
            << QStringLiteral("%s zu 50%%") << QStringList{u"a"_qs} << QStringLiteral("a zu 50%");
        // With fewer arguments than placeholders the remaining %s stays visible in the result
        // instead of becoming empty.
        QTest::newRow("missing argument stays")
            << QStringLiteral("%s und %s") << QStringList{u"a"_qs} << QStringLiteral("a und %s");
        QTest::newRow("extra argument ignored")
            << QStringLiteral("%s") << QStringList{u"a"_qs, u"b"_qs} << QStringLiteral("a");
        QTest::newRow("other percent codes literal")
            << QStringLiteral("%d %1 %") << QStringList{u"a"_qs} << QStringLiteral("%d %1 %");
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QCOMPARE(formatPlaceholders(text, args), expected);
    }

    void accelerators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("showAccelChar");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("underlined");
        QTest::newRow("marks next")
            << QStringLiteral("&Datei") << true << QStringLiteral("Datei") << QStringLiteral("D");
        QTest::newRow("double shows one")
            << QStringLiteral("A && B") << true << QStringLiteral("A & B") << QString();
        // Pairs are taken from the left: "&&" becomes one visible "&", x is plain, and "&y"
        // underlines the y. This gives "&xy".
        QTest::newRow("mixed") << QStringLiteral("&&x&y") << true << QStringLiteral("&xy")
                               << QStringLiteral("y");
        // With the flag off nothing is interpreted, so single and double ampersands both stay as
        // they are.
        QTest::newRow("off") << QStringLiteral("&Datei && x") << false
                             << QStringLiteral("&Datei && x") << QString();
        // The markup characters must be escaped and the marks resolved together. "&&lt;" stands
        // for a visible "&" followed by "lt;", and must not end up as a "<" on the screen.
        QTest::newRow("markup is text")
            << QStringLiteral("<b>&fett</b> &&lt;") << true << QStringLiteral("<b>fett</b> &lt;")
            << QStringLiteral("f");
        // "\r\n" counts as one break and a lone "\r" as another, while "\n\n" keeps its empty
        // line.
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\rc\n\nd") << true
                                     << QStringLiteral("a\nb\nc\n\nd") << QString();
        // HTML normally folds runs of blanks into one, so the converter has to protect them.
        QTest::newRow("blanks kept")
            << QStringLiteral("a   b") << true << QStringLiteral("a   b") << QString();
        QTest::newRow("lone at end")
            << QStringLiteral("a&") << true << QStringLiteral("a&") << QString();
    }
    void accelerators()
    {
        QFETCH(QString, text);
        QFETCH(bool, showAccelChar);
        QFETCH(QString, plain);
        QFETCH(QString, underlined);
        const Rendered rendered = render(accelTextToHtml(text, showAccelChar));
        QCOMPARE(rendered.plain, plain);
        QCOMPARE(rendered.underlined, underlined);
        // The plain variant has no flag and always resolves the marks, so it can be compared only
        // where the marks are shown. Its line breaks are normalized first because the expected
        // text uses "\n" alone.
        if (showAccelChar)
            QCOMPARE(accelTextToPlain(normalizeLineBreaks(text)), plain);
    }

    void escapedTextShowsLiterally()
    {
        // The name has a single, a double and a leading ampersand. Without escaping, "&&" would
        // shrink to one and the x would be underlined; after the round trip the name must be
        // unchanged.
        const QString name = QStringLiteral("Tom & Jerry && &x.zip");
        const Rendered rendered = render(accelTextToHtml(escapeAccelChars(name), true));
        QCOMPARE(rendered.plain, name);
        QCOMPARE(rendered.underlined, QString());
    }
};

QTEST_MAIN(TestMessageText)
#include "tst_messagetext.moc"
