/*
 * Tests reading switches and file paths from an argument list, and starting programs. The argument
 * tests are tables of pure input and output, whereas the program tests run /bin/sh and look for a
 * marker file as proof that the script ran, so they need a Unix system.
 */
#include "core/util/CommandLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void hasParam_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("found");
        QTest::newRow("run prefix") << QStringList{u"/a=x.pwk"_s} << QStringLiteral("/a=") << true;
        QTest::newRow("run prefix upper case")
            << QStringList{u"/A=x.pwk"_s} << QStringLiteral("/a=") << true;
        QTest::newRow("hidden whole")
            << QStringList{u"x.pwk"_s, u"/h"_s} << QStringLiteral("/h") << true;
        QTest::newRow("hidden upper case") << QStringList{u"/H"_s} << QStringLiteral("/h") << true;
        // "/home" begins with "/h", so a switch without "=" has to match the whole argument, while
        // "/a=" matches the beginning of one.
        QTest::newRow("absolute path is not hidden")
            << QStringList{u"/home/anna/x.pwk"_s} << QStringLiteral("/h") << false;
        QTest::newRow("no arguments") << QStringList() << QStringLiteral("/a=") << false;
        QTest::newRow("empty prefix") << QStringList{u"x"_s} << QString() << false;
    }
    void hasParam()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, prefix);
        QFETCH(bool, found);
        QCOMPARE(HasParam(args, prefix), found);
    }

    void paramValue_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("value");
        QTest::newRow("upper case switch") << QStringList{u"/A=/home/anna/Jobs/x.pwk"_s}
                                           << QStringLiteral("/home/anna/Jobs/x.pwk");
        // The search stops at the first match, and blanks around its value are dropped.
        QTest::newRow("first one wins")
            << QStringList{u"/h"_s, u"/a= a.pwk "_s, u"/a=b.pwk"_s} << QStringLiteral("a.pwk");
        QTest::newRow("none") << QStringList{u"/h"_s, u"x.pwk"_s} << QString();
        // A null and an empty QString compare equal, so this row and the one before it do not tell
        // a missing switch from an empty value.
        QTest::newRow("empty value") << QStringList{u"/a="_s} << QString();
        // QString::trimmed() alone would not do here, as it leaves \x01 and \x7f in place.
        QTest::newRow("control characters trimmed")
            << QStringList{u"/a=\x01\t/home/x.pwk\x1f\x7f"_s} << QStringLiteral("/home/x.pwk");
        QTest::newRow("only control characters") << QStringList{u"/a=\x01\x02"_s} << QString();
        QTest::newRow("long path taken whole")
            << QStringList{u"/a="_s + QString(300, u'x')} << QString(300, u'x');
    }
    void paramValue()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, value);
        QCOMPARE(ParamValue(args, QStringLiteral("/a=")), value);
    }

    void firstParamWithExt_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("path");
        QTest::newRow("absolute path")
            << QStringList{u"/home/anna/x.pwk"_s} << QStringLiteral("/home/anna/x.pwk");
        // The switch also ends in ".pwk" but must not be taken for a path. The extension matches
        // in either case, and the path comes back as typed.
        QTest::newRow("run switch skipped")
            << QStringList{u"/a=/home/x.pwk"_s, u"/home/y.PWK"_s} << QStringLiteral("/home/y.PWK");
        QTest::newRow("only run switch") << QStringList{u"/a=C:/x.pwk"_s} << QString();
        QTest::newRow("dash switches skipped")
            << QStringList{u"--run=a.pwk"_s, u"-x.pwk"_s} << QString();

        // Only the exact "/h" is a switch; a longer argument beginning with it is still a path.
        QTest::newRow("hidden then path")
            << QStringList{u"/h"_s, u"/hx.pwk"_s} << QStringLiteral("/hx.pwk");
        QTest::newRow("other extension") << QStringList{u"x.pwkx"_s, u"x.zip"_s} << QString();
        QTest::newRow("dot in folder only") << QStringList{u"/a.pwk/x"_s} << QString();
    }
    void firstParamWithExt()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QCOMPARE(FirstParamWithExt(args, QStringLiteral(".pwk")), path);
    }

    void runProgramWaits()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("done"));
        // With sh -c the argument after the script becomes $0, so the path needs no quoting inside
        // the script. The sleep makes the check below fail if RunProgram returns early.
        QVERIFY(RunProgram(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("sleep 0.2; touch \"$0\""), marker}, true));
        QVERIFY(QFile::exists(marker));
    }

    void runProgramDetached()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("done"));
        QVERIFY(RunProgram(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("touch \"$0\""), marker}, false));
        // The program may still be running, so the check is repeated until it succeeds or times
        // out. This also keeps the temporary folder alive while the script writes to it.
        QTRY_VERIFY(QFile::exists(marker));
    }

    void runProgramMissing()
    {
        // A program that cannot be started must be reported in both modes, not only when waiting.
        QVERIFY(!RunProgram(QStringLiteral("/nonexistent/program"), {}, true));
        QVERIFY(!RunProgram(QStringLiteral("/nonexistent/program"), {}, false));
        QVERIFY(!RunProgram(QString(), {}, false));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
