/*
 * Checks that buildDateText turns a date in the compiler's form, month first, into a German one
 * and hands back unchanged a text that is no date.
 */
#include "core/app/ProgramTitle.h"

#include <QTest>

class TestProgramTitle : public QObject
{
    Q_OBJECT

private slots:
    void buildDateInGerman_data()
    {
        QTest::addColumn<QByteArray>("compilerDate");
        QTest::addColumn<QString>("shown");
        // The compiler pads a one-digit day with a second blank, which must not reach the result.
        QTest::newRow("one-digit day, padded") << QByteArray("Dec  5 2026") << "5. Dezember 2026";
        QTest::newRow("umlaut month") << QByteArray("Mar 31 2025") << "31. März 2025";
        QTest::newRow("no date") << QByteArray("unbekannt") << "unbekannt";
    }
    void buildDateInGerman()
    {
        QFETCH(QByteArray, compilerDate);
        QFETCH(QString, shown);
        QCOMPARE(buildDateText(compilerDate.constData()), shown);
    }
};

QTEST_GUILESS_MAIN(TestProgramTitle)
#include "tst_programtitle.moc"
