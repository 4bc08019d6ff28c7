/*
 * Checks progressPercent() against a table of positions and totals. The expected values show three
 * rules: the result stays within 0 to 100, it is rounded to the nearest whole number, and an exact
 * half goes to the even neighbour.
 */
#include "core/engine/ProgressPercent.h"

#include <QTest>

#include <limits>

class TestProgressPercent : public QObject
{
    Q_OBJECT

private slots:
    void percent_data();
    void percent();
};

void TestProgressPercent::percent_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("expected");

    // Multiplying a quarter of this value by 100 would overflow qint64, so the last two rows catch
    // a percentage worked out that way.
    const qint64 huge = std::numeric_limits<qint64>::max();
    QTest::newRow("first of three") << qint64(1) << qint64(3) << 33;
    QTest::newRow("second of three") << qint64(2) << qint64(3) << 67;
    QTest::newRow("third of three") << qint64(3) << qint64(3) << 100;
    QTest::newRow("beyond the total") << qint64(5) << qint64(3) << 100;
    QTest::newRow("start") << qint64(0) << qint64(3) << 0;
    QTest::newRow("negative position") << qint64(-4) << qint64(3) << 0;
    QTest::newRow("position 0 of total 0 is complete") << qint64(0) << qint64(0) << 100;
    QTest::newRow("negative total") << qint64(-5) << qint64(-1) << 0;
    QTest::newRow("half rounds down to even") << qint64(1) << qint64(200) << 0;
    QTest::newRow("one and a half rounds up to even") << qint64(3) << qint64(200) << 2;
    // 1 of 8 is 12.5 and becomes 12, while 3 of 8 is 37.5 and becomes 38. Rounding halves up would
    // give 13 here.
    QTest::newRow("twelve and a half") << qint64(1) << qint64(8) << 12;
    QTest::newRow("thirty-seven and a half") << qint64(3) << qint64(8) << 38;
    QTest::newRow("just above a half") << qint64(101) << qint64(20000) << 1;
    QTest::newRow("just below the total") << qint64(999) << qint64(1000) << 100;
    QTest::newRow("byte counts near the limit") << huge / 4 << huge << 25;
    QTest::newRow("one byte short of the limit") << huge - 1 << huge << 100;
}

void TestProgressPercent::percent()
{
    QFETCH(qint64, position);
    QFETCH(qint64, total);
    QFETCH(int, expected);
    QCOMPARE(progressPercent(position, total), expected);
}

QTEST_GUILESS_MAIN(TestProgressPercent)
#include "tst_progresspercent.moc"
