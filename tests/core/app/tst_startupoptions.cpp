/*
 * Feeds argument lists to StartupOptions::parse and checks the fields it fills, then passes parsed
 * options on to resolveJobFileStart, which settles on a file to open, a wrong suffix or nothing.
 * Parsing keeps the value of the run switch and a plain file argument apart; resolving is the step
 * that chooses between them and completes a name without an extension. No file is created here, so
 * the results rest on the text of the arguments.
 */
#include "core/app/StartupOptions.h"

#include <QTest>

using Kind = JobFileStart::Kind;

class TestStartupOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("runValue");
        QTest::addColumn<QString>("jobFile");

        QTest::newRow("nothing") << QStringList{} << false << false << QString() << QString();
        // The switch letter may be in either case, but its value keeps the case it was typed in.
        QTest::newRow("windows run, any case")
            << QStringList{QStringLiteral("/A=/home/anna/Sicherung")} << true << false
            << QStringLiteral("/home/anna/Sicherung") << QString();
        // Blanks and tabs around the value go: "  /tmp/x.pwk \t" becomes "/tmp/x.pwk".
        QTest::newRow("run value trimmed")
            << QStringList{QStringLiteral("/a=  /tmp/x.pwk \t")} << true << false
            << QStringLiteral("/tmp/x.pwk") << QString();
        // The switch /H counts as such when it is the complete argument. The next row is the
        // counterpart: /home/h.pwk also begins with /h and has to stay a path.
        QTest::newRow("hidden whole argument only")
            << QStringList{QStringLiteral("/home/anna/a.pwk"), QStringLiteral("/H")} << false
            << true << QString() << QStringLiteral("/home/anna/a.pwk");
        QTest::newRow("absolute path is not /h")
            << QStringList{QStringLiteral("/home/h.pwk")} << false << false << QString()
            << QStringLiteral("/home/h.pwk");
        // The value is taken from the following argument, and parsing goes on behind it, so
        // --hidden is still seen. The suffix .PWK keeps its case.
        QTest::newRow("long run with separate value")
            << QStringList{QStringLiteral("--run"), QStringLiteral("/srv/job.PWK"),
                           QStringLiteral("--hidden")}
            << true << true << QStringLiteral("/srv/job.PWK") << QString();
        QTest::newRow("long run with equals")
            << QStringList{QStringLiteral("--run=/srv/job.pwk")} << true << false
            << QStringLiteral("/srv/job.pwk") << QString();
        // A run switch without a value still makes the start unattended, so an empty runValue does
        // not mean that no run was asked for.
        QTest::newRow("empty run value")
            << QStringList{QStringLiteral("/a=")} << true << false << QString() << QString();
        // Both paths are kept; which of them is used is settled later, in resolveJobFileStart.
        QTest::newRow("plain job beside run")
            << QStringList{QStringLiteral("/a=/j/b.pwk"), QStringLiteral("/j/a.pwk")} << true
            << false << QStringLiteral("/j/b.pwk") << QStringLiteral("/j/a.pwk");
        QTest::newRow("zip file shown by itself")
            << QStringList{QStringLiteral("/j/Daten.ZIP")} << false << false << QString()
            << QStringLiteral("/j/Daten.ZIP");
        // A job file takes the place of a zip file even when the zip file comes first on the
        // command line.
        QTest::newRow("job file before zip file")
            << QStringList{QStringLiteral("/j/Daten.zip"), QStringLiteral("/j/a.pwk")} << false
            << false << QString() << QStringLiteral("/j/a.pwk");
        // Beside a run switch the zip argument is dropped, so jobFile stays empty and cannot push
        // aside the job to run.
        QTest::newRow("zip file never replaces the job to run")
            << QStringList{QStringLiteral("/a=/j/job.pwk"), QStringLiteral("/j/Daten.zip")} << true
            << false << QStringLiteral("/j/job.pwk") << QString();
        // The path has 3 + 300 + 8 = 311 characters and must come through without being cut to a
        // fixed length.
        QTest::newRow("long run keeps a deep path whole")
            << QStringList{QStringLiteral("--run"),
                           QStringLiteral("/t/") + QString(300, u'd') + QStringLiteral("/job.pwk")}
            << true << false
            << QStringLiteral("/t/") + QString(300, u'd') + QStringLiteral("/job.pwk") << QString();
        QTest::newRow("other extension is no job file")
            << QStringList{QStringLiteral("/j/liste.txt")} << false << false << QString()
            << QString();
    }
    void parse()
    {
        QFETCH(QStringList, args);
        const StartupOptions options = StartupOptions::parse(args);
        // QTEST compares with the named column of the current row, and the type of the value has
        // to be the one the column was declared with.
        QTEST(options.unattended, "unattended");
        QTEST(options.hidden, "hidden");
        QTEST(options.runValue, "runValue");
        QTEST(options.jobFileArgument, "jobFile");
    }

    // An unknown switch is collected and does not undo the ones before it; help and version can
    // both be set by one command line.
    void helpVersionAndUnknown()
    {
        const StartupOptions options =
            StartupOptions::parse({QStringLiteral("--help"), QStringLiteral("--version"),
                                   QStringLiteral("--frobnicate")});
        QVERIFY(options.showHelp);
        QVERIFY(options.showVersion);
        QCOMPARE(options.unknownSwitches, QStringList{QStringLiteral("--frobnicate")});
    }

    void resolve_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");

        // The extension is added to a name that has none. Open speaks for the name, not for the
        // file being there.
        QTest::newRow("no extension gets .pwk")
            << QStringList{QStringLiteral("/A=/jobs/Sicherung")} << int(Kind::Open)
            << QStringLiteral("/jobs/Sicherung.pwk");
        // The dot belongs to the folder jobs.d. An extension looked for in the whole path would be
        // found there, and .pwk would not be added.
        QTest::newRow("dot in folder only")
            << QStringList{QStringLiteral("/a=/jobs.d/Sicherung")} << int(Kind::Open)
            << QStringLiteral("/jobs.d/Sicherung.pwk");
        QTest::newRow("wrong suffix")
            << QStringList{QStringLiteral("/a=/jobs/liste.txt")} << int(Kind::WrongSuffix)
            << QStringLiteral("/jobs/liste.txt");
        QTest::newRow("upper-case suffix") << QStringList{QStringLiteral("/a=/jobs/FEHLT.PWK")}
                                           << int(Kind::Open) << QStringLiteral("/jobs/FEHLT.PWK");
        QTest::newRow("zip file opened") << QStringList{QStringLiteral("/j/Daten.zip")}
                                         << int(Kind::Open) << QStringLiteral("/j/Daten.zip");
        // The same zip file that can be opened as a plain argument is refused as the value of the
        // run switch.
        QTest::newRow("zip file cannot run")
            << QStringList{QStringLiteral("/a=/j/Daten.zip")} << int(Kind::WrongSuffix)
            << QStringLiteral("/j/Daten.zip");
        QTest::newRow("empty value opens nothing")
            << QStringList{QStringLiteral("/a=")} << int(Kind::None) << QString();
        QTest::newRow("zip argument does not replace the job")
            << QStringList{QStringLiteral("/a=/j/job"), QStringLiteral("/j/Daten.zip")}
            << int(Kind::Open) << QStringLiteral("/j/job.pwk");
        // Even an empty run switch shuts the zip file out, so nothing is left to open.
        QTest::newRow("zip argument is nothing to run")
            << QStringList{QStringLiteral("/a="), QStringLiteral("/j/Daten.zip")} << int(Kind::None)
            << QString();
        // Here the two paths kept by parse meet: the plain job file beats the value of the run
        // switch.
        QTest::newRow("plain argument wins")
            << QStringList{QStringLiteral("/a=/j/b.pwk"), QStringLiteral("/j/a.pwk")}
            << int(Kind::Open) << QStringLiteral("/j/a.pwk");
    }
    void resolve()
    {
        QFETCH(QStringList, args);
        const JobFileStart start = resolveJobFileStart(StartupOptions::parse(args));
        // The enum is compared as an int because the column was declared as one.
        QTEST(int(start.kind), "kind");
        QTEST(start.file, "file");
    }

    void historySwitches_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("history");
        QTest::addColumn<QString>("historyJob");
        QTest::addColumn<QString>("showRun");
        QTest::addColumn<bool>("notifyAlways");
        const QString run = QStringLiteral("20261214-013005123-4711-0a1b2c");
        QTest::newRow("history of all")
            << QStringList{QStringLiteral("--history")} << true << QString() << QString() << false;
        // The job after --history is its own field and is not taken as the job file to open.
        QTest::newRow("history of one job")
            << QStringList{QStringLiteral("--history"), QStringLiteral("/j/a.pwk")} << true
            << QStringLiteral("/j/a.pwk") << QString() << false;
        // An argument that is itself a switch is not swallowed as the job, so the history covers
        // every job.
        QTest::newRow("a switch after history is no job")
            << QStringList{QStringLiteral("--history"), QStringLiteral("--hidden")} << true
            << QString() << QString() << false;
        QTest::newRow("protocol of a run")
            << QStringList{QStringLiteral("--show-run"), run} << false << QString() << run << false;
        QTest::newRow("run with notice every time")
            << QStringList{QStringLiteral("--run"), QStringLiteral("/j/a.pwk"),
                           QStringLiteral("--notify-always")}
            << false << QString() << QString() << true;
    }
    void historySwitches()
    {
        QFETCH(QStringList, args);
        const StartupOptions options = StartupOptions::parse(args);
        QTEST(options.showHistory, "history");
        QTEST(options.historyJob, "historyJob");
        QTEST(options.showRun, "showRun");
        QTEST(options.notifyAlways, "notifyAlways");
        // Holds for each row: a switch or value that parse failed to use up correctly could end up
        // here.
        QCOMPARE(options.unknownSwitches, QStringList());
    }

    // This switch takes two values in a fixed order, first the notification's id and then the
    // record. Neither is left over as an unknown switch.
    void noticeActionSwitch()
    {
        const StartupOptions options = StartupOptions::parse(
            {QStringLiteral("--notification-action"), QStringLiteral("7"), QStringLiteral("r")});
        QCOMPARE(options.notificationId, QStringLiteral("7"));
        QCOMPARE(options.notificationRecord, QStringLiteral("r"));
        QCOMPARE(options.unknownSwitches, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStartupOptions)
#include "tst_startupoptions.moc"
