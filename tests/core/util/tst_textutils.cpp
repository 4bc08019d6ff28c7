/*
 * Checks the text helpers for sizes, padded numbers, single characters, word lists and line lists,
 * mostly with data rows that pair an input with its expected result. The expected sizes are
 * written the German way, so the default locale is set before the first test. That default is
 * shared by the whole process, and a test that changes it has to set it back.
 */
#include "core/util/TextUtils.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTextUtils : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this slot by its name, once before the other tests. Without it the points and
    // commas in the sizes would depend on the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 Bytes");
        QTest::newRow("grouped bytes") << qint64(9999) << QStringLiteral("9.999 Bytes");
        // Sizes are given in bytes up to 10239, one less than 10 * 1024; from 10240 on they are
        // given in KB with one decimal.
        QTest::newRow("last bytes") << qint64(10239) << QStringLiteral("10.239 Bytes");
        QTest::newRow("first KB") << qint64(10240) << QStringLiteral("10,0 KB");
        // 10291 / 1024 is 10.0498, just below the 10.05 from which the text would read 10,1.
        QTest::newRow("KB rounds") << qint64(10291) << QStringLiteral("10,0 KB");
        // The unit is chosen by the bytes before rounding: 1048575 is one short of a MB, so it
        // stays in KB although 1023.999 rounds to 1.024,0.
        QTest::newRow("last KB") << qint64(1048575) << QStringLiteral("1.024,0 KB");
        QTest::newRow("first MB") << qint64(1048576) << QStringLiteral("1,0 MB");
        // 1572863 bytes hold 1535 whole KB, and 1535 / 1024 = 1.499 rounds to 1,5.
        QTest::newRow("MB from whole KB") << qint64(1572863) << QStringLiteral("1,5 MB");
        // MB is the largest unit here, so 5 * 1024 MB are written out. The cast comes first so
        // that the product is computed in 64 bits.
        QTest::newRow("beyond 32 bit")
            << qint64(5) * 1024 * 1024 * 1024 << QStringLiteral("5.120,0 MB");
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(SizeText(bytes), text);
    }

    void sizeTextFollowsLocale()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString text = SizeText(1048575);
        // The German locale is restored before the comparison, because a failing QCOMPARE returns
        // at once and would leave the US locale to the later tests.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(text, QStringLiteral("1,024.0 KB"));
    }

    void zeroPad_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("padded") << 8 << 2 << QStringLiteral("08");
        QTest::newRow("wider than digits") << 123 << 2 << QStringLiteral("123");
        // Zero digits still give one character, so a number never disappears from the text.
        QTest::newRow("zero still written") << 0 << 0 << QStringLiteral("0");
        // The sign is not counted among the digits: -8 with three digits becomes a minus and 008.
        QTest::newRow("negative") << -8 << 3 << QStringLiteral("-008");
    }
    void zeroPad()
    {
        QFETCH(int, value);
        QFETCH(int, digits);
        QFETCH(QString, text);
        QCOMPARE(ZeroPad(value, digits), text);
    }

    void charAt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QChar>("ch");
        // Positions count from 1, so 3 is the last one in abc. Positions outside the text, 0 and
        // negative ones included, give the null character.
        QTest::newRow("first") << QStringLiteral("abc") << 1 << QChar(u'a');
        QTest::newRow("last") << QStringLiteral("abc") << 3 << QChar(u'c');
        QTest::newRow("past end") << QStringLiteral("abc") << 4 << QChar(0);
        QTest::newRow("zero") << QStringLiteral("abc") << 0 << QChar(0);
        QTest::newRow("negative") << QStringLiteral("abc") << -1 << QChar(0);
        QTest::newRow("empty") << QString() << 1 << QChar(0);
    }
    void charAt()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QChar, ch);
        QCOMPARE(CharAt(text, position), ch);
    }

    void splitWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("blanks only") << QStringLiteral("  \r\n ") << QStringList();
        QTest::newRow("blanks and breaks") << QStringLiteral(" *.txt  *.doc\r\n*.pas\n")
                                           << QStringList{u"*.txt"_s, u"*.doc"_s, u"*.pas"_s};
        // The one blank makes two words. The leading tab is trimmed from the first, while the tab
        // inside the second stays.
        QTest::newRow("tabs are trimmed, not split")
            << QStringLiteral("\ta b\tc") << QStringList{u"a"_s, u"b\tc"_s};
        // The lone \x1b between the blanks is trimmed to nothing and gives no word, so only the
        // two patterns remain.
        QTest::newRow("control characters are trimmed")
            << QStringLiteral("\x01*.txt\x7f \x1b \u0085*.doc\x02")
            << QStringList{u"*.txt"_s, u"*.doc"_s};
        // The literal is split because \x01b would be read as a single escape.
        QTest::newRow("inner control characters stay") << QStringLiteral("a\x01"
                                                                         "b")
                                                       << QStringList{QStringLiteral("a\x01"
                                                                                     "b")};
    }
    void splitWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(SplitWords(text), words);
    }

    void joinWithBlanks()
    {
        // The blank stands only between the parts, so one part comes back unchanged and an empty
        // list gives an empty text.
        QCOMPARE(JoinWithBlanks({}), QString());
        QCOMPARE(JoinWithBlanks({QStringLiteral("*.a")}), QStringLiteral("*.a"));
        QCOMPARE(JoinWithBlanks({QStringLiteral("*.a"), QStringLiteral("*.b")}),
                 QStringLiteral("*.a *.b"));
    }

    void textToLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList();
        // A break ends a line and does not begin a new one, so this text has one line, and two
        // breaks alone, as in the last row, give two empty lines.
        QTest::newRow("final break adds no line") << u"a\r\n"_s << QStringList{u"a"_s};
        QTest::newRow("CR, LF and CR LF")
            << u"a\rb\nc\r\nd"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
        // Only CR followed by LF counts as one break. In the reverse order each ends a line of its
        // own, which leaves an empty line between a and b.
        QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << QStringList{u"a"_s, u""_s, u"b"_s};
        QTest::newRow("empty lines kept") << u"\r\n\r\n"_s << QStringList{u""_s, u""_s};
    }
    void textToLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(textToLines(text), lines);
        // Writing the lines back gives each one its CR LF.
        QCOMPARE(textToLines(linesToText(lines)), lines);
    }

    void linesToText()
    {
        QCOMPARE(linesToText({}), QString());
        QCOMPARE(linesToText({u"a"_s, u""_s, u"b"_s}), u"a\r\n\r\nb\r\n"_s);
    }
};

QTEST_GUILESS_MAIN(TestTextUtils)
#include "tst_textutils.moc"
