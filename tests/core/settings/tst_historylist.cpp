/*
 * Checks a list of recently used texts that is kept as one registry string, a line per item, with
 * the newest first. Tests redirect the store to a temporary file before touching the registry,
 * then compare the list in memory with the stored string. The word sentinel is written behind the
 * list's back, so its survival proves that a call wrote nothing.
 */
#include "core/settings/HistoryList.h"
#include "core/settings/Registry.h"
#include "settings_helper.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString ValueName = u"DlgExtrahieren_CBZiel"_s;

// RegReadString returns its default for an empty value as well, so "<missing>" does not tell an
// absent value from an empty one.
QString Stored()
{
    return RegReadString(StatusKey, ValueName, u"<missing>"_s);
}

} // namespace

class TestHistoryList : public QObject
{
    Q_OBJECT

private slots:
    void loadCutsToMaximum_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("nothing stored") << QString() << 4 << QStringList();
        QTest::newRow("within maximum") << u"a\r\nb\r\n"_s << 4 << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("beyond maximum")
            << u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"_s << 6
            << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s};
        QTest::newRow("lone LF and no final break")
            << u"a\nb"_s << 4 << QStringList{u"a"_s, u"b"_s};
    }
    void loadCutsToMaximum()
    {
        QFETCH(QString, stored);
        QFETCH(int, maxCount);
        QFETCH(QStringList, items);
        TempSettingsFile file;
        RegWriteString(StatusKey, ValueName, stored);
        HistoryList list(ValueName, maxCount);
        list.load();
        QCOMPARE(list.items(), items);
    }

    void acceptMovesFoundItemUnchanged()
    {
        TempSettingsFile file;
        RegWriteString(StatusKey, ValueName, u"A\r\nB\r\nC\r\n"_s);
        HistoryList list(ValueName, 6);
        list.load();

        // The search ignores case: c finds C, which moves to the top in its stored spelling, while
        // lastAccepted keeps the text as given.
        QVERIFY(list.accept(u"c"_s));
        QCOMPARE(list.items(), (QStringList{u"C"_s, u"A"_s, u"B"_s}));
        QCOMPARE(Stored(), u"C\r\nA\r\nB\r\n"_s);
        QCOMPARE(list.lastAccepted(), u"c"_s);

        // Now on top: nothing is written.
        RegWriteString(StatusKey, ValueName, u"sentinel"_s);
        QVERIFY(!list.accept(u"C"_s));
        QCOMPARE(Stored(), u"sentinel"_s);
    }

    void acceptSameTextTwiceDoesNothing()
    {
        TempSettingsFile file;
        HistoryList list(ValueName);
        QVERIFY(list.accept(u"/home/x"_s));
        RegWriteString(StatusKey, ValueName, u"sentinel"_s);
        // A repeat of the last accepted text returns false and leaves the store alone.
        QVERIFY(!list.accept(u"/home/x"_s));
        QCOMPARE(Stored(), u"sentinel"_s);
        // The first accepted text is compared with the empty text accepted "before".
        HistoryList fresh(ValueName);
        QVERIFY(!fresh.accept(QString()));
        QVERIFY(fresh.items().isEmpty());
    }

    void acceptNewTextGrowsBeyondMaximumUntilNextLoad()
    {
        TempSettingsFile file;
        RegWriteString(StatusKey, ValueName, u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"_s);
        HistoryList list(ValueName, 6);
        list.load();
        QVERIFY(list.accept(u"neu"_s));
        // Accepting does not trim, so seven items are stored despite the maximum of 6; the next
        // load drops the oldest, "6".
        QCOMPARE(Stored(), u"neu\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"_s);

        file.reopen();
        HistoryList next(ValueName, 6);
        next.load();
        QCOMPARE(next.items(), (QStringList{u"neu"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
    }
};

QTEST_GUILESS_MAIN(TestHistoryList)
#include "tst_historylist.moc"
