/*
 * Checks that sort keys and ranks for file names give the order QCollator gives, with the collator
 * itself as the judge. One test compares the sign of key comparisons with the collator for pairs
 * of ASCII names, another compares whole rank lists with ranks worked out here by plain sorting.
 * Both take their collator from the current data row and their names from one shared list. Locales
 * that join letters are expected to report an unusable table, and the ranks must be right for them
 * as well.
 */
#include "core/util/AsciiCollation.h"
#include "core/util/CollationRanks.h"

#include <QTest>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Names where a table of per-character weights could go wrong: case, digits, punctuation,
// spaces, dots, "_" and "-", prefixes, control characters the collator ignores, and letters
// that some locales join ("ch", "aa", "cs").
const QStringList &trickyAsciiNames()
{
    static const QStringList names{u"a"_s,
                                   u"A"_s,
                                   u"ab"_s,
                                   u"aB"_s,
                                   u"Ab"_s,
                                   u"AB"_s,
                                   u"a b"_s,
                                   u"a_b"_s,
                                   u"a-b"_s,
                                   u"a.b"_s,
                                   u"a.B"_s,
                                   u"ab.txt"_s,
                                   u"ab_txt"_s,
                                   u"ab-txt"_s,
                                   u"ab txt"_s,
                                   u"a1"_s,
                                   u"a10"_s,
                                   u"a2"_s,
                                   u"a02"_s,
                                   u"A10"_s,
                                   u"10"_s,
                                   u"9"_s,
                                   u"1.txt"_s,
                                   u"1_txt"_s,
                                   u"_a"_s,
                                   u"-a"_s,
                                   u".a"_s,
                                   u" a"_s,
                                   u"a "_s,
                                   u"a\tb"_s,
                                   u"a\u0001b"_s,
                                   u"ab\u007f"_s,
                                   u"readme"_s,
                                   u"README"_s,
                                   u"ReadMe.txt"_s,
                                   u"read me"_s,
                                   u"read_me"_s,
                                   u"read-me"_s,
                                   u"readme.TXT"_s,
                                   u"ch"_s,
                                   u"cz"_s,
                                   u"h"_s,
                                   u"aa"_s,
                                   u"az"_s,
                                   u"z"_s,
                                   u"cs"_s,
                                   u"dz"_s,
                                   u"Zeta"_s,
                                   u"zeta"_s,
                                   u"!x"_s,
                                   u"~x"_s,
                                   u"(x)"_s,
                                   u"[x]"_s,
                                   u"{x}"_s,
                                   u"x@y"_s,
                                   u"x#y"_s,
                                   u"x$y"_s,
                                   u"x%y"_s,
                                   u"x&y"_s,
                                   u"x+y"_s,
                                   u"x=y"_s,
                                   u"x'y"_s,
                                   u"x,y"_s,
                                   u"x;y"_s,
                                   u"x\\y"_s,
                                   u"x/y"_s,
                                   u"x|y"_s,
                                   u"x^y"_s,
                                   u"x`y"_s,
                                   u"x\"y"_s,
                                   u"x<y"_s,
                                   u"x>y"_s,
                                   u"x?y"_s,
                                   u"x*y"_s,
                                   u"x:y"_s,
                                   u"i"_s,
                                   u"I"_s,
                                   u"y"_s,
                                   u"v"_s,
                                   u"w"_s,
                                   u"IMG_0001.JPG"_s,
                                   u"img_0001.jpg"_s,
                                   u"IMG-0001.jpg"_s,
                                   u"IMG 0001.jpg"_s,
                                   u"IMG0001.jpg"_s,
                                   u"Makefile"_s,
                                   u"makefile.am"_s,
                                   u"a.tar.gz"_s,
                                   u"a.tar"_s};
    return names;
}

// Comparison functions promise only the sign of their result, so 5 and 1 must count as the same
// answer: 5 gives 1 - 0 = 1, -3 gives 0 - 1 = -1, and 0 stays 0.
int signOf(int value)
{
    return (value > 0) - (value < 0);
}

QCollator collatorOf(const QString &locale, Qt::CaseSensitivity caseSensitivity)
{
    QCollator collator{QLocale(locale)};
    collator.setCaseSensitivity(caseSensitivity);
    return collator;
}

// The collator of the test row's columns "locale" and "caseSensitive".
QCollator rowCollator()
{
    // QFETCH looks the column up by name in the row now running, so this function works only
    // inside a test whose data has both columns.
    QFETCH(QString, locale);
    QFETCH(bool, caseSensitive);
    return collatorOf(locale, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// Dense ranks as the collator itself gives them, compared text by text.
std::vector<int> referenceRanks(const QStringList &texts, const QCollator &collator)
{
    // Positions are sorted instead of the texts, so that each rank can be written back to the
    // place its text had in the input.
    std::vector<qsizetype> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return collator.compare(texts.at(a), texts.at(b)) < 0;
    });
    std::vector<int> ranks(order.size());
    int rank = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        // The rank rises only where a text differs from the one before it in sorted order. With
        // case ignored, "b", "a", "A" sort to the positions 1, 2, 0 and get the ranks 1, 0, 0.
        // Starting at -1 gives the first text rank 0.
        if (i == 0 || collator.compare(texts.at(order[i - 1]), texts.at(order[i])) != 0)
            ++rank;
        ranks[size_t(order[i])] = rank;
    }
    return ranks;
}

} // namespace

class TestAsciiCollation : public QObject
{
    Q_OBJECT

private slots:
    void keysOrderAsTheCollator_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("usable");
        // German is the program's own collation, where the keys must serve; the locales that
        // join two letters into one ("aa", "ch", "cs") must leave the table unusable.
        QTest::newRow("German") << u"de_DE"_s << false << true;
        QTest::newRow("German, case sensitive") << u"de_DE"_s << true << true;
        QTest::newRow("English") << u"en_US"_s << false << true;
        QTest::newRow("Swedish") << u"sv_SE"_s << false << true;
        QTest::newRow("Turkish, dotted and dotless i") << u"tr_TR"_s << true << true;
        QTest::newRow("Danish joins aa") << u"da_DK"_s << false << false;
        QTest::newRow("Czech joins ch") << u"cs_CZ"_s << false << false;
        QTest::newRow("Hungarian joins cs") << u"hu_HU"_s << true << false;
    }

    void keysOrderAsTheCollator()
    {
        QFETCH(bool, usable);
        const QCollator collator = rowCollator();
        const AsciiCollation table(collator);
        QCOMPARE(table.usable(), usable);
        // For the joining locales the test ends here, as keys are compared only when the table
        // says it is usable.
        if (!usable)
            return;
        const QStringList &names = trickyAsciiNames();
        for (const QString &a : names) {
            QVERIFY(AsciiCollation::isAscii(a));
            // The inner loop runs over the full list again, so each pair is tried in both
            // directions and each name against itself, where both sides must give 0.
            for (const QString &b : names) {
                const int byKeys = signOf(table.key(a).compare(table.key(b)));
                QVERIFY2(byKeys == signOf(collator.compare(a, b)),
                         qPrintable(u"\"%1\" against \"%2\""_s.arg(a, b)));
            }
        }
    }

    void nonAsciiTextsAreTold()
    {
        QVERIFY(AsciiCollation::isAscii(u"plain_name-1.txt"_s));
        // An empty text counts as ASCII, as it holds no character outside the range.
        QVERIFY(AsciiCollation::isAscii(QString()));
        QVERIFY(!AsciiCollation::isAscii(u"Übung"_s));
        QVERIFY(!AsciiCollation::isAscii(u"a\u0080"_s));
        // An emoji is stored as two surrogate code units, both far above the ASCII range.
        QVERIFY(!AsciiCollation::isAscii(u"\U0001F600"_s));
    }

    void forCollatorKeepsOneTablePerSetting()
    {
        const QCollator german = collatorOf(u"de_DE"_s, Qt::CaseInsensitive);
        const auto table = AsciiCollation::forCollator(german);
        // This collator is a separate object with the same locale and case setting. Getting an
        // equal result shows that the lookup goes by the settings and not by the object; changing
        // the case setting alone must lead to a different table.
        QCOMPARE(AsciiCollation::forCollator(collatorOf(u"de_DE"_s, Qt::CaseInsensitive)), table);
        QVERIFY(AsciiCollation::forCollator(collatorOf(u"de_DE"_s, Qt::CaseSensitive)) != table);
        // An unsuitable locale still yields a table object that can be asked, so callers have to
        // test usable() and not merely whether they got something.
        QVERIFY(
            !AsciiCollation::forCollator(collatorOf(u"da_DK"_s, Qt::CaseInsensitive))->usable());
    }

    // ASCII names ranked by the table and the others by the collator's keys, merged: the ranks
    // must be the collator's, equal texts sharing one.
    void ranksAreTheCollators_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<int>("copies"); // of each ASCII name, numbered
        QTest::newRow("German") << u"de_DE"_s << false << 1;
        QTest::newRow("German, case sensitive") << u"de_DE"_s << true << 1;
        QTest::newRow("Danish, without the table") << u"da_DK"_s << false << 1;
        // Enough names that the ASCII ones are sorted on a thread of their own.
        QTest::newRow("German, many names") << u"de_DE"_s << false << 60;
    }

    void ranksAreTheCollators()
    {
        QFETCH(int, copies);
        const QCollator collator = rowCollator();
        QStringList texts = trickyAsciiNames();
        // With copies at 1 the loop adds nothing; with 60 it adds 59 numbered rounds. Some results
        // repeat names of the list, such as "a" with 1 giving "a1", so equal texts turn up here
        // too.
        for (int copy = 1; copy < copies; ++copy) {
            for (const QString &name : trickyAsciiNames())
                texts << name + QString::number(copy);
        }
        texts << u"Übung"_s << u"ubung"_s << u"Uebung"_s << u"über"_s << u"Über"_s << u"Zoë"_s
              << u"zoe"_s << u"straße"_s << u"strasse"_s << u"Straße"_s << u"Ärger"_s << u"arger"_s
              << u"Öl"_s << u"ol"_s << u"Москва"_s << u"東京"_s << u"naïve"_s << u"naive"_s
              << u"a\u0301"_s << u"á"_s << u"e\u200bx"_s << u"ex"_s << u"aa\u00e5"_s << u"å"_s
              << u"\U0001F600.txt"_s
              // equal texts in both parts and once more each
              << u"readme"_s << u"Übung"_s << u"README"_s;
        // The views only point into the strings of texts, which must therefore stay alive and
        // unchanged until the ranks are computed.
        const std::vector<QStringView> views(texts.cbegin(), texts.cend());
        // The lists can be compared number by number because both hold one rank per text in input
        // order, counted from 0 without gaps.
        QCOMPARE(collationRanks(views, collator), referenceRanks(texts, collator));
    }

    void ranksOfNothing()
    {
        // Empty input must give an empty result, without touching a first element that does not
        // exist.
        QVERIFY(collationRanks({}, collatorOf(u"de_DE"_s, Qt::CaseInsensitive)).empty());
    }
};

// Supplies a main() with a core application only, so the tests run without a display. The moc
// output is included below it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestAsciiCollation)
#include "tst_asciicollation.moc"
