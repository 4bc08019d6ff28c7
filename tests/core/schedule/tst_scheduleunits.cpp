// The units of a schedule as systemd reads them: every choice of the dialog gives a calendar
// expression systemd accepts with the next time expected, paths with any character survive
// the quoting of unit files and crontab lines, and turning a schedule off leaves nothing behind.
#include "common/ProgramRun.h"
#include "common/TestFiles.h"
#include "core/schedule/JobSchedule.h"
#include "core/schedule/ScheduleUnits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What is left of a finished program: enough to judge it and to show its messages when a check
// fails.
struct Tool
{
    // Stays -1 until a result is filled in, so an untouched value cannot pass for success.
    int exitCode = -1;
    QString output; // standard output and error
};

// Starts the program directly, without a shell, so the arguments arrive as given and need no
// quoting. Error text is appended after the standard output, whatever order the program wrote them
// in.
Tool runTool(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    const ProgramRun::ProgramOutcome outcome = ProgramRun::finish(process, 60000);
    return {outcome.exitCode, outcome.out + outcome.err};
}

// The time defaults to 01:30, also for kinds that do not use one; the hourly and login rows rely
// on it being ignored. Weekdays count from 1 for Monday to 7 for Sunday.
Schedule scheduleOf(Schedule::Kind kind, QTime time = QTime(1, 30), QList<int> days = {})
{
    Schedule schedule;
    schedule.kind = kind;
    schedule.time = time;
    schedule.weekdays = std::move(days);
    return schedule;
}

// A folder name with every character that unit files and crontabs treat specially.
const QString OddFolder = QStringLiteral("Sich erung ÄÖü 100% $HOME ${X} \"q\" 'a' \\b");
// The same without the quotes and the backslash, which systemd refuses in a program's path.
const QString OddProgramFolder = QStringLiteral("Pro gramm ÄÖü 100% $HOME ${X}");

} // namespace

// Lets QtTest keep a Schedule in a data column and fetch it again. It has to stand outside the
// unnamed namespace, because the macro specializes a template of Qt.
Q_DECLARE_METATYPE(Schedule)

class TestScheduleUnits : public QObject
{
    Q_OBJECT

private slots:
    // Each base time is chosen so that a wrong expression gives another result. At noon on Monday,
    // 01:30 has already passed, so "Mon Wed" must skip to Wednesday the 16th.
    void calendarOfEveryChoice_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("next");
        // 2026-12-14 is a Monday.
        QTest::newRow("daily later today")
            << scheduleOf(Schedule::Kind::Daily, QTime(23, 45)) << "2026-12-14 12:00:00"
            << "Mon 2026-12-14 23:45:00 UTC";
        QTest::newRow("daily tomorrow")
            << scheduleOf(Schedule::Kind::Daily, QTime(1, 30)) << "2026-12-14 12:00:00"
            << "Tue 2026-12-15 01:30:00 UTC";
        QTest::newRow("weekdays Mon Wed")
            << scheduleOf(Schedule::Kind::Weekdays, QTime(1, 30), {1, 3}) << "2026-12-14 12:00:00"
            << "Wed 2026-12-16 01:30:00 UTC";
        QTest::newRow("weekdays Sunday")
            << scheduleOf(Schedule::Kind::Weekdays, QTime(7, 5), {7}) << "2026-12-14 12:00:00"
            << "Sun 2026-12-20 07:05:00 UTC";
        QTest::newRow("weekdays all")
            << scheduleOf(Schedule::Kind::Weekdays, QTime(0, 0), {1, 2, 3, 4, 5, 6, 7})
            << "2026-12-14 12:00:00"
            << "Tue 2026-12-15 00:00:00 UTC";
        // From 12:10 the next run is at 13:00. If the default time of 01:30 had any effect, it
        // would be 12:30 or the next night.
        QTest::newRow("hourly") << scheduleOf(Schedule::Kind::Hourly) << "2026-12-14 12:10:00"
                                << "Mon 2026-12-14 13:00:00 UTC";
    }

    void calendarOfEveryChoice()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, base);
        QFETCH(QString, next);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // systemd-analyze reads the base time and prints the result in the local time zone, so a
        // fixed zone makes the expected texts hold on any machine.
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        const Tool tool = runTool(QStringLiteral("systemd-analyze"),
                                  {QStringLiteral("calendar"),
                                   QStringLiteral("--base-time=") + base, schedule.onCalendar()},
                                  env);
        QVERIFY2(tool.exitCode == 0, qPrintable(schedule.onCalendar() + tool.output));
        // The dot does not match a line break, so the capture ends with the line and leaves out
        // what follows, such as the time remaining.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("Next elapse: (.*)\n")).match(tool.output);
        QVERIFY2(match.hasMatch(), qPrintable(tool.output));
        QCOMPARE(match.captured(1).trimmed(), next);
        // The dialog finds its choice again in the timer.
        QCOMPARE(Schedule::fromText(schedule.toText()), schedule);
    }

    // Four kinds of schedule with a program path systemd takes directly, one with the extra option
    // for notices, and one whose path holds quotes and a backslash and so has to be started in
    // another way.
    void unitsPassVerification_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("programFolder");
        QTest::newRow("daily") << scheduleOf(Schedule::Kind::Daily) << OddProgramFolder;
        QTest::newRow("weekdays") << scheduleOf(Schedule::Kind::Weekdays, QTime(6, 0), {1, 5})
                                  << OddProgramFolder;
        QTest::newRow("hourly") << scheduleOf(Schedule::Kind::Hourly) << OddProgramFolder;
        QTest::newRow("at login") << scheduleOf(Schedule::Kind::AtLogin) << OddProgramFolder;
        Schedule always = scheduleOf(Schedule::Kind::Daily);
        always.notifyAlways = true;
        QTest::newRow("daily, notice after every run") << always << OddProgramFolder;
        QTest::newRow("program path systemd refuses")
            << scheduleOf(Schedule::Kind::Daily) << OddFolder;
    }

    // Writes real units, reads them back and has systemd check them in an environment of their
    // own, so the user's own units play no part.
    void unitsPassVerification()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, programFolder);
        QTemporaryDir dir;
        // The program itself lies in an odd folder: systemd checks that the command it reads
        // from the unit is there, so a quoting fault fails the verification.
        QVERIFY(QDir().mkpath(dir.filePath(programFolder)));
        const QString program = dir.filePath(programFolder) + QStringLiteral("/packwart");
        // The link gives the odd path an existing, executable target without building a program.
        QVERIFY(QFile::link(QStringLiteral("/bin/true"), program));
        QVERIFY(QDir().mkpath(dir.filePath(OddFolder)));
        // Only the path goes into the unit; the job file itself is not created.
        const QString job = dir.filePath(OddFolder) + QStringLiteral("/Tägliche Sicherung.pwk");

        const QString config = dir.filePath(QStringLiteral("config"));
        // The units go to systemd/user below the folder that XDG_CONFIG_HOME names further down,
        // which is where a user instance looks for them.
        const ScheduleUnits units(config + QStringLiteral("/systemd/user"), program);
        QString error;
        QVERIFY2(units.write(job, schedule, &error), qPrintable(error));
        // Reading back compares the whole schedule, including the wish for a notice after every
        // run, which must therefore be recoverable from the units.
        QCOMPARE(units.read(job), schedule);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("run"))));
        // A runtime folder is expected to be open to its owner alone, so the rights are narrowed
        // before systemd-analyze sees it.
        QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                       QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        const Tool tool = runTool(QStringLiteral("systemd-analyze"),
                                  {QStringLiteral("verify"), QStringLiteral("--user"),
                                   units.timerPath(job), units.servicePath(job)},
                                  env);
        // The output must be empty as well, because the tool can warn about a line it ignores and
        // still exit with 0. On failure the message includes the service file.
        QVERIFY2(tool.exitCode == 0 && tool.output.isEmpty(),
                 qPrintable(tool.output +
                            QString::fromUtf8(TestFiles::readFile(units.servicePath(job)))));
        // Runs missed while the machine was off are caught up.
        const QString timer = QString::fromUtf8(TestFiles::readFile(units.timerPath(job)));
        // Catching up needs a calendar time that was missed, which a timer for the login does not
        // have. The line breaks on both sides make sure the setting is a whole line.
        QCOMPARE(timer.contains(QStringLiteral("\nPersistent=true\n")),
                 schedule.kind != Schedule::Kind::AtLogin);
    }

    // Each word is put in double quotes; inside them a quote or backslash gets a backslash and a
    // percent sign is doubled. In the first row the dollar stays single in the program's path but
    // is doubled in the argument, since systemd expands variables only in arguments.
    void execCommandQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("command");
        // systemd expands "$NAME" and "%x" in arguments: both must reach the program as they are.
        QTest::newRow("dollar and percent")
            << QStringLiteral("/a $b/p%q") << QStringLiteral("/x/$HOME 50%\"\\.pwk")
            << QStringLiteral("\"/a $b/p%%q\" \"/x/$$HOME 50%%\\\"\\\\.pwk\"");
        // A real line break would end the line of the unit file, so it is written as a backslash
        // and the letter n.
        QTest::newRow("line break")
            << QStringLiteral("/p") << QStringLiteral("a\nb") << QStringLiteral("\"/p\" \"a\\nb\"");
        // systemd refuses quotes in a program's path, so /usr/bin/env becomes the program and the
        // real path its first argument. As an argument it now needs the doubled dollar: "/o'k/$p"
        // becomes "/o'k/$$p".
        QTest::newRow("quote in the program's path")
            << QStringLiteral("/o'k/$p") << QStringLiteral("x")
            << QStringLiteral("\"/usr/bin/env\" \"/o'k/$$p\" \"x\"");
    }

    void execCommandQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, argument);
        QTEST(ScheduleUnits::execCommand(program, {argument}), "command");
    }

    // Takes the line through the same two steps as cron and sh and compares the arguments that
    // come out, so the test does not depend on how the quoting is written.
    void crontabLineGivesTheSameArguments()
    {
        // Here the path may hold quotes and a backslash, since sh and not systemd reads it.
        const QString program = QStringLiteral("/opt/pack wart/") + OddFolder;
        const QString job = QStringLiteral("/home/anna/") + OddFolder + QStringLiteral(".pwk");
        const ScheduleUnits units(QStringLiteral("/nirgends"), program);
        Schedule daily = scheduleOf(Schedule::Kind::Daily);
        daily.notifyAlways = true;
        const QString line = units.crontabLine(job, daily);
        QVERIFY2(line.startsWith(QStringLiteral("30 1 * * *  ")), qPrintable(line));

        // What cron does before sh: "\%" becomes "%", an unescaped "%" would end the command.
        QString command = line.mid(QStringLiteral("30 1 * * *  ").size());
        QVERIFY(!command.contains(QRegularExpression(QStringLiteral("[^\\\\]%"))));
        command.replace(QStringLiteral("\\%"), QStringLiteral("%"));
        // "set --" makes sh split and unquote the command into its positional parameters without
        // running it, and printf then writes one per line. That works because none of the paths
        // contains a line break.
        const Tool tool =
            runTool(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("set -- ") + command +
                                               QStringLiteral("; printf '%s\\n' \"$@\"")},
                    QProcessEnvironment::systemEnvironment());
        QCOMPARE(tool.exitCode, 0);
        // The order matters: the job file must directly follow --run, and the option for notices
        // comes last.
        QCOMPARE(tool.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{program, QStringLiteral("--run"), job,
                              QStringLiteral("--notify-always")}));
    }

    void crontabTimes_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("cron");
        QTest::newRow("daily") << scheduleOf(Schedule::Kind::Daily, QTime(1, 30)) << "30 1 * * *";
        // The days come out sorted, 7 and 2 as "2,7", and minute and hour without leading zeros,
        // minute first: 22:05 gives "5 22".
        QTest::newRow("weekdays") << scheduleOf(Schedule::Kind::Weekdays, QTime(22, 5), {7, 2})
                                  << "5 22 * * 2,7";
        QTest::newRow("hourly") << scheduleOf(Schedule::Kind::Hourly) << "0 * * * *";
        // cron knows no login, so the start of the machine takes its place.
        QTest::newRow("at login") << scheduleOf(Schedule::Kind::AtLogin) << "@reboot";
    }

    void crontabTimes()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, cron);
        QCOMPARE(schedule.cronTime(), cron);
    }

    // Two job files of the same name in different folders need different units, or one schedule
    // would overwrite the other. Another spelling of the same path must give the same name, or its
    // units would not be found again.
    void unitNamesNeverCollide()
    {
        const QString a = ScheduleUnits::unitName(QStringLiteral("/home/anna/Sicherung.pwk"));
        const QString b = ScheduleUnits::unitName(QStringLiteral("/home/otto/Sicherung.pwk"));
        QVERIFY(a != b);
        QCOMPARE(ScheduleUnits::unitName(QStringLiteral("/home/anna/./Sicherung.pwk")), a);
        const QString odd =
            ScheduleUnits::unitName(QStringLiteral("/x/") + OddFolder + QStringLiteral(".pwk"));
        // Only ASCII letters, digits, underscores and hyphens may appear, so the name can be used
        // as a file name and in systemctl commands without escaping. The 12 hexadecimal digits at
        // the end have a fixed length.
        QVERIFY2(QRegularExpression(QStringLiteral("^packwart-[A-Za-z0-9_]+-[0-9a-f]{12}$"))
                     .match(odd)
                     .hasMatch(),
                 qPrintable(odd));
    }

    // Turning off is done by applying a default Schedule, which is also what current() returns for
    // a job without units.
    void offRemovesBothUnits()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("systemd/user"));
        const QString job = dir.filePath(QStringLiteral("Sicherung.pwk"));
        TestFiles::writeFile(job, "x");
        JobSchedule schedule(ScheduleUnits(folder, QStringLiteral("/bin/true")), false);
        QString error;
        // The units are written directly, because apply() writes none when the object was made
        // with false, as withoutSystemdNothingIsWritten shows.
        QVERIFY(schedule.units().write(job, scheduleOf(Schedule::Kind::Daily), &error));
        // One timer and one service belong to each job.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);

        QVERIFY(schedule.apply(job, Schedule(), &error));
        // Hidden files are listed too, so a leftover under a name starting with a dot would also
        // be noticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(schedule.current(job), Schedule());
    }

    void withoutSystemdNothingIsWritten()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("systemd/user"));
        JobSchedule schedule(ScheduleUnits(folder, QStringLiteral("/bin/true")), false);
        QString error;
        // Returns true although nothing is stored: a missing systemd is not an error here, so
        // callers cannot conclude from the result that units exist.
        QVERIFY(schedule.apply(dir.filePath(QStringLiteral("a.pwk")),
                               scheduleOf(Schedule::Kind::Daily), &error));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    // The job path is recovered from the units alone, so it has to survive quoting and reading
    // back with its odd characters.
    void schedulesOfVanishedJobFilesAreFound()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("systemd/user"));
        const QString kept = dir.filePath(QStringLiteral("da.pwk"));
        const QString gone =
            dir.filePath(QStringLiteral("weg ") + OddFolder + QStringLiteral(".pwk"));
        // Only this job file is created; the other one exists just as a path in its units, which
        // makes it the orphan.
        TestFiles::writeFile(kept, "x");
        JobSchedule schedule(ScheduleUnits(folder, QStringLiteral("/bin/true")), false);
        const Schedule daily = scheduleOf(Schedule::Kind::Daily, QTime(4, 15));
        // A null pointer is allowed when the caller does not want the error text.
        QVERIFY(schedule.units().write(kept, daily, nullptr));
        QVERIFY(schedule.units().write(gone, daily, nullptr));

        const QList<ScheduleUnits::Entry> orphans = schedule.orphans();
        QCOMPARE(orphans.size(), 1);
        QCOMPARE(orphans[0].jobFile, gone);
        QCOMPARE(orphans[0].schedule, daily);
        QCOMPARE(orphans[0].unitName, ScheduleUnits::unitName(gone));

        // Must remove both files of the orphan and leave the units of the job that still exists,
        // which the checks below confirm.
        schedule.removeOrphan(orphans[0]);
        QVERIFY(!QFile::exists(schedule.units().timerPath(gone)));
        QVERIFY(!QFile::exists(schedule.units().servicePath(gone)));
        QCOMPARE(schedule.current(kept), daily);
        QVERIFY(schedule.orphans().isEmpty());
    }
};

// The dialog itself is not used, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestScheduleUnits)

#include "tst_scheduleunits.moc"
