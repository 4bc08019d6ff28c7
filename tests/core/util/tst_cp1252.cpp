/*
 * Checks that Cp1252 turns bytes into text and back without loss, and that a character outside the
 * code page becomes a question mark.
 */
#include "core/util/Cp1252.h"

#include <QTest>

class TestCp1252 : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc");
        // The literal is split because a hex escape takes in all hex digits that follow it, so the
        // b and e of the word would join \xDC.
        QTest::newRow("umlaut") << QByteArray("\xDC"
                                              "bersicht")
                                << QStringLiteral("Übersicht");
        QTest::newRow("euro") << QByteArray("\x80") << QStringLiteral("€");
        // A byte with no character of its own maps to the code point of the same value, so it
        // survives the way back.
        QTest::newRow("undefined 0x81") << QByteArray("\x81") << QString(QChar(0x81));
        QTest::newRow("quotes") << QByteArray("\x84\x93") << QStringLiteral("„“");
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Cp1252::toUnicode(bytes), text);
        QCOMPARE(Cp1252::fromUnicode(text), bytes);
        QVERIFY(Cp1252::canEncode(text));
    }
    void unencodableBecomesQuestionMark()
    {
        const QString text = QStringLiteral("a\u4E2Db");
        QCOMPARE(Cp1252::fromUnicode(text), QByteArray("a?b"));
        QVERIFY(!Cp1252::canEncode(text));
    }
};

QTEST_GUILESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
