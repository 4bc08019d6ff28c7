/*
 * Checks the regular expression that wildcardExpression() builds from a file pattern, in one
 * dialect for single names and one for paths with folders. matches_data() fills a table of
 * dialect, pattern, name and expected answer, and matches() runs once for each row. The rows set
 * the dialects against each other where they differ: whether a star crosses folders and whether
 * brackets form a set.
 */
#include "core/util/Wildcard.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(WildcardDialect)

class WildcardTest : public QObject
{
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<WildcardDialect>("dialect");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");

        const auto list = WildcardDialect::NameList;
        const auto path = WildcardDialect::ExtractionPath;
        QTest::newRow("list: case does not matter") << list << u"*.txt"_s << u"A.TXT"_s << true;
        QTest::newRow("list: star stays in one name")
            << list << u"*.txt"_s << u"d/a.txt"_s << false;
        QTest::newRow("list: one character") << list << u"a?c"_s << u"abc"_s << true;
        QTest::newRow("list: bracket is a character")
            << list << u"[ab].txt"_s << u"[ab].txt"_s << true;
        QTest::newRow("list: bracket is no set") << list << u"[ab].txt"_s << u"a.txt"_s << false;
        QTest::newRow("list: regex characters literal")
            << list << u"a+b(1)"_s << u"a+b(1)"_s << true;
        QTest::newRow("list: whole name") << list << u"a*"_s << u"ba"_s << false;
        QTest::newRow("path: star crosses folders") << path << u"*.txt"_s << u"d/e/a.TXT"_s << true;
        QTest::newRow("path: set") << path << u"[ab].txt"_s << u"b.txt"_s << true;
        QTest::newRow("path: negated set") << path << u"[!ab].txt"_s << u"b.txt"_s << false;
        QTest::newRow("path: negated set, other") << path << u"[^ab].txt"_s << u"c.txt"_s << true;
        QTest::newRow("path: backslash as slash") << path << u"d\\a.txt"_s << u"d/a.txt"_s << true;
        QTest::newRow("path: backslash as itself")
            << path << u"d\\a.txt"_s << u"d\\a.txt"_s << true;
        QTest::newRow("path: unclosed bracket literal") << path << u"[a"_s << u"[a"_s << true;
        QTest::newRow("path: regex characters literal") << path << u"a+b"_s << u"aab"_s << false;
        QTest::newRow("path: whole path") << path << u"a*"_s << u"d/a"_s << false;
    }

    void matches()
    {
        QFETCH(WildcardDialect, dialect);
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, expected);
        const QRegularExpression expression = wildcardExpression(pattern, dialect);
        // Validity comes first because an invalid QRegularExpression matches nothing, which would
        // let the rows that expect false pass for the wrong reason.
        QVERIFY2(expression.isValid(), qPrintable(expression.errorString()));
        // match() also finds a hit in the middle of a string, so the expression must carry its own
        // anchors: "a*" would otherwise find the a in "ba".
        QCOMPARE(expression.match(name).hasMatch(), expected);
    }
};

QTEST_GUILESS_MAIN(WildcardTest)
#include "tst_wildcard.moc"
