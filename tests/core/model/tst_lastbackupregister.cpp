/*
 * Checks how a register of last backups turns lines of the form name=folder/time into job fields
 * and back, both in memory and on disk. Most tests fill a register through loaded() or
 * UpdateLastBackup and then compare its lines, the bytes of the saved file or the job that a
 * lookup filled. They share one path, m_path, inside a temporary folder that is new for each run.
 * The program also plays a second role: with PACKWART_TEST_SAVE_AS set it runs no tests but saves
 * a single backup, so that one test can start it several times as competing processes.
 */
#include "common/TestFiles.h"
#include "core/model/DayCount.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TArchiveJob.h"
#include "core/util/PackwartError.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

// As a day count this is 45322.916875: 22:00:18 is 79218 seconds, and 79218 / 86400 = 0.916875.
// The fraction ends after six digits, so the eight decimals of a register line hold it without
// loss.
const QDateTime BackupTime(QDate(2024, 1, 31), QTime(22, 0, 18));

// Sets just the three fields the register deals with; the rest of the job keeps its defaults. An
// empty folder and a null time make a job that was never backed up.
TArchiveJob backedUp(const QString &zipName, const QString &folder, const QDateTime &time)
{
    TArchiveJob archiveJob;
    archiveJob.ZipName = zipName;
    archiveJob.LastDir = folder;
    archiveJob.LastTime = time;
    return archiveJob;
}

} // namespace

class TestLastBackupRegister : public QObject
{
    Q_OBJECT

private:
    // A register loaded from a file holding the bytes.
    LastBackupRegister loaded(const QByteArray &bytes)
    {
        // Going through a real file lets the tests cover decoding and line splitting too. The file
        // stays at m_path, so a test can save over it afterwards.
        TestFiles::writeFile(m_path, bytes);
        LastBackupRegister reg;
        // QVERIFY would only return from this helper and cannot be used where a value is returned,
        // so a failed load ends the whole program.
        if (!reg.LoadRegister(m_path))
            qFatal("cannot load the test register");
        return reg;
    }

    // Owns the folder on disk: replacing or destroying the object deletes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a path after init(): nothing exists there until a test creates a file, link, FIFO or
    // folder.
    QString m_path;

private slots:
    // QtTest calls this before each test function and again before each data row, so no row sees
    // the files of the one before.
    void init()
    {
        // Register lines are written with the decimal sign of the default locale, so the expected
        // texts with a comma need German. It is set each time because lineFormat switches the
        // default and does not restore it.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(QStringLiteral("packwart.bud"));
    }

    // Pairs that must convert both ways. Day 0 is 30 December 1899, so day 1 is 31 December 1899.
    void dayCount_data()
    {
        QTest::addColumn<double>("dayCount");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("31 January 2024, 22:00:18") << 45322.916875 << BackupTime;
        QTest::newRow("midnight") << 45322.0 << QDateTime(QDate(2024, 1, 31), QTime(0, 0));
        // The whole part counts back and the fraction still counts forward from midnight: -1.25 is
        // one day before day zero, 29 December, plus 0.25 day, which is 06:00. Adding -1.25 days
        // as a plain number would give 28 December, 18:00.
        QTest::newRow("before day zero") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
        // Zero stands for an invalid time in both directions, so midnight of day zero itself
        // cannot be expressed.
        QTest::newRow("zero means unknown") << 0.0 << QDateTime();
    }
    void dayCount()
    {
        QFETCH(double, dayCount);
        QFETCH(QDateTime, time);
        // Times are compared to the millisecond, whereas QCOMPARE allows two doubles a tiny
        // relative difference.
        QCOMPARE(dayCountToDateTime(dayCount), time);
        QCOMPARE(dateTimeToDayCount(time), dayCount);
    }

    // A register is a text file and may hold any number. 2958466 is the first day of the year
    // 10000, one past the last accepted date; the others would overflow a conversion to whole days
    // or, as NaN, have no day at all.
    void absurdDayCountsAreUnknown()
    {
        for (const double dayCount :
             {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -1e12, 2958466.0})
            QVERIFY2(!dayCountToDateTime(dayCount).isValid(),
                     qPrintable(QString::number(dayCount)));
    }

    void lineFormat_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("line");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                                << "Daten.zip=/media/e/Sich_240131/45322,91687500";
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                 << "Daten.zip=/media/e/Sich_240131/45322.91687500";
    }
    // The time has eight decimals and the decimal sign of the default locale, without a thousands
    // separator.
    void lineFormat()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, line);
        QLocale::setDefault(locale);
        LastBackupRegister reg;
        reg.UpdateLastBackup(backedUp(QStringLiteral("Daten.zip"),
                                      QStringLiteral("/media/e/Sich_240131/"), BackupTime));
        QCOMPARE(reg.lines(), QStringList{line});
    }

    // The rows from "other name" on are lines that must not match or cannot be read; the job then
    // has to stay as it was.
    void lookup_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("zipName");
        QTest::addColumn<QString>("lastDir"); // empty: the job keeps what it had
        QTest::addColumn<QDateTime>("lastTime");
        const QDateTime noon(QDate(2024, 1, 31), QTime(12, 0));
        QTest::newRow("comma") << QByteArray("Daten.zip=/s/45322,5\r\n") << "Daten.zip"
                               << "/s/" << noon;
        QTest::newRow("point, other case, LF")
            << QByteArray("DATEN.ZIP=/s/45322.5\n") << "daten.zip"
            << "/s/" << noon;
        // The names are equal but for case, and loading sorts the lines, so /a/ comes before /b/
        // and wins although it stands second in the file. Its day count 1 is 31 December 1899. The
        // row also ends its lines with a lone carriage return.
        QTest::newRow("first of two names")
            << QByteArray("Daten.zip=/b/45322.5\rdaten.zip=/a/1\r") << "Daten.zip"
            << "/a/" << QDateTime(QDate(1899, 12, 31), QTime(0, 0));
        QTest::newRow("umlaut name, other case")
            << QByteArray("Übung.zip=/ü/45322,5\r\n") << "übung.zip"
            << "/ü/" << noon;
        QTest::newRow("other name") << QByteArray("Daten2.zip=/s/45322,5\r\n") << "Daten.zip"
                                    << "" << QDateTime();
        QTest::newRow("empty value") << QByteArray("Daten.zip=\r\n") << "Daten.zip"
                                     << "" << QDateTime();
        QTest::newRow("no time part") << QByteArray("Daten.zip=/s/\r\n") << "Daten.zip"
                                      << "" << QDateTime();
        QTest::newRow("time not a number") << QByteArray("Daten.zip=/s/45x322\r\n") << "Daten.zip"
                                           << "" << QDateTime();
        QTest::newRow("no folder") << QByteArray("Daten.zip=45322,5\r\n") << "Daten.zip"
                                   << "" << QDateTime();
        // The name ends at the first equals sign, so this line belongs to "a" and a lookup of
        // "a=b.zip" finds nothing.
        QTest::newRow("name holding =") << QByteArray("a=b.zip=/s/45322,5\r\n") << "a=b.zip"
                                        << "" << QDateTime();
        QTest::newRow("line without =") << QByteArray("Daten.zip\r\n") << "Daten.zip"
                                        << "" << QDateTime();
    }
    void lookup()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, zipName);
        QFETCH(QString, lastDir);
        QFETCH(QDateTime, lastTime);
        const LastBackupRegister reg = loaded(content);
        // The job starts with values of its own, which shows whether a failed lookup leaves them
        // alone.
        TArchiveJob archiveJob = backedUp(zipName, QStringLiteral("/old/"), BackupTime);
        reg.LookupLastBackup(archiveJob);
        QCOMPARE(archiveJob.LastDir, lastDir.isEmpty() ? QStringLiteral("/old/") : lastDir);
        // Folder and time change together or not at all: a line with a good folder but a bad time
        // must not replace the folder alone.
        QCOMPARE(archiveJob.LastTime, lastDir.isEmpty() ? BackupTime : lastTime);
    }

    // A FIFO would block the start for ever, /dev/zero fill the memory: such a register is not
    // read (it starts empty) and the start goes on.
    void specialFileIsNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    }
    void specialFileIsNotRead()
    {
        QFETCH(QString, kind);
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_path));
        LastBackupRegister reg;
        QVERIFY(!reg.LoadRegister(m_path));
        QCOMPARE(reg.lines(), QStringList());
    }

    void codePage1252FileIsRead()
    {
        // 0xDC and 0xFC are Ü and ü in code page 1252 and do not form valid UTF-8 here. The
        // literal is split because the b of "bung" is a hexadecimal digit and would be read as
        // part of the escape.
        const LastBackupRegister reg = loaded("\xDC"
                                              "bung.zip=/\xFC/45322,5\r\n");
        TArchiveJob archiveJob = backedUp(QStringLiteral("Übung.zip"), {}, {});
        reg.LookupLastBackup(archiveJob);
        QCOMPARE(archiveJob.LastDir, QStringLiteral("/ü/"));
    }

    void loadSortsAndDropsEqualLines()
    {
        // The last line equals the second except for case, so it is dropped and the first spelling
        // stays. The blank line vanishes.
        const LastBackupRegister reg =
            loaded("x.zip=/s/1,5\r\nDaten.zip=/s/2,5\r\n\r\nb.zip=/s/3,5\r\nDATEN.ZIP=/S/2,5\r\n");
        QCOMPARE(reg.lines(),
                 QStringList({QStringLiteral("b.zip=/s/3,5"), QStringLiteral("Daten.zip=/s/2,5"),
                              QStringLiteral("x.zip=/s/1,5")}));
    }

    void updateReplacesTheLineOfAnyCase()
    {
        LastBackupRegister reg = loaded("daten.zip=/alt/45000,5\r\nx.zip=/s/1,5\r\n");
        reg.UpdateLastBackup(
            backedUp(QStringLiteral("Daten.zip"), QStringLiteral("/neu/"), BackupTime));
        QCOMPARE(reg.lines(), QStringList({QStringLiteral("Daten.zip=/neu/45322,91687500"),
                                           QStringLiteral("x.zip=/s/1,5")}));

        // Every job naming this zip file now gets the new folder, whatever its case.
        TArchiveJob other = backedUp(QStringLiteral("DATEN.zip"), {}, {});
        reg.LookupLastBackup(other);
        QCOMPARE(other.LastDir, QStringLiteral("/neu/"));
        QCOMPARE(other.LastTime, BackupTime);
    }

    // Since the name is cut at its first equals sign, the update does not find its earlier line
    // and adds another. The times lie a day apart to make the two lines differ.
    void nameHoldingEqualsAddsALinePerBackup()
    {
        LastBackupRegister reg;
        reg.UpdateLastBackup(
            backedUp(QStringLiteral("a=b.zip"), QStringLiteral("/s/"), BackupTime));
        reg.UpdateLastBackup(
            backedUp(QStringLiteral("a=b.zip"), QStringLiteral("/s/"), BackupTime.addDays(1)));
        QCOMPARE(reg.lines().size(), 2);
    }

    void saveWritesSortedUtf8AndCreatesTheFolder()
    {
        LastBackupRegister reg;
        reg.UpdateLastBackup(backedUp(QStringLiteral("x.zip"), QStringLiteral("/s/"), BackupTime));
        reg.UpdateLastBackup(
            backedUp(QStringLiteral("Übung.zip"), QStringLiteral("/ü/"), BackupTime));
        reg.UpdateLastBackup(backedUp(QStringLiteral("a.zip"), QStringLiteral("/s/"), BackupTime));
        const QString path = m_dir->filePath(QStringLiteral("neu/packwart.bud"));
        reg.SaveRegister(path);
        // Ü sorts between a and x; by code point it would come after x. The file has CRLF line
        // ends and UTF-8 text.
        QCOMPARE(TestFiles::readFile(path), QByteArray("a.zip=/s/45322,91687500\r\n"
                                                       "\xC3\x9C"
                                                       "bung.zip=/\xC3\xBC/45322,91687500\r\n"
                                                       "x.zip=/s/45322,91687500\r\n"));
    }

    void unwritableRegisterThrows()
    {
        LastBackupRegister reg;
        reg.UpdateLastBackup(backedUp(QStringLiteral("x.zip"), QStringLiteral("/s/"), BackupTime));
        // A folder in place of the file makes writing fail even for root, whom permission bits
        // would not stop.
        QVERIFY(QDir().mkdir(m_path));
        QVERIFY_THROWS_EXCEPTION(PackwartError, reg.SaveRegister(m_path));
    }

    // A first start has no register yet, so this counts as success. The entry added before the
    // load must be gone: loading replaces the contents and does not merge.
    void missingFileIsAnEmptyRegister()
    {
        LastBackupRegister reg;
        reg.UpdateLastBackup(backedUp(QStringLiteral("x.zip"), QStringLiteral("/s/"), BackupTime));
        QVERIFY(reg.LoadRegister(m_path));
        QVERIFY(reg.lines().isEmpty());
    }

    // Unlike a missing file, a path that exists but cannot be read gives false.
    void unreadableFileIsReported()
    {
        LastBackupRegister reg;
        QVERIFY(QDir().mkdir(m_path));
        QVERIFY(!reg.LoadRegister(m_path));
        QVERIFY(reg.lines().isEmpty());
    }

    void saveKeepsWhatOtherProcessesSaved()
    {
        // A window open all day loaded the register in the morning; nightly runs in other
        // processes saved their backups since. Its own save must not take theirs back.
        LastBackupRegister window = loaded("Alt.zip=/sich/\r\n");
        QList<QProcess *> runs;
        // The four processes start without waiting for each other, so their loads and saves may
        // overlap and one could overwrite the line of another.
        for (int i = 0; i < 4; ++i) {
            auto *process = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // This variable makes main() of the child save one backup instead of running the tests
            // again, which would start children without end.
            env.insert(QStringLiteral("PACKWART_TEST_SAVE_AS"),
                       QStringLiteral("Nacht%1.zip").arg(i));
            env.insert(QStringLiteral("PACKWART_TEST_REGISTER"), m_path);
            process->setProcessEnvironment(env);
            process->start(QCoreApplication::applicationFilePath(), {});
            runs.append(process);
        }
        for (QProcess *process : std::as_const(runs)) {
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitCode(), 0);
        }
        window.UpdateLastBackup(
            backedUp(QStringLiteral("Tag.zip"), QStringLiteral("/tag/"), BackupTime));
        // The window still holds only Alt.zip and Tag.zip in memory, so the nightly lines can
        // reach the result only if saving takes in what the file holds by now.
        window.SaveRegister(m_path);

        QStringList names;
        // Just the names are compared. The children never run init(), so the decimal sign in their
        // lines depends on the system's locale.
        for (const QString &line : QString::fromUtf8(TestFiles::readFile(m_path))
                                       .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            names.append(line.section(QLatin1Char('='), 0, 0));
        QCOMPARE(names, (QStringList{QStringLiteral("Alt.zip"), QStringLiteral("Nacht0.zip"),
                                     QStringLiteral("Nacht1.zip"), QStringLiteral("Nacht2.zip"),
                                     QStringLiteral("Nacht3.zip"), QStringLiteral("Tag.zip")}));
        // The window now shows the nightly backups as well.
        TArchiveJob nightly = backedUp(QStringLiteral("nacht2.zip"), QString(), QDateTime());
        window.LookupLastBackup(nightly);
        QCOMPARE(nightly.LastDir, QStringLiteral("/nacht/"));
    }
};

// Started by saveKeepsWhatOtherProcessesSaved as one of the other processes: loads the
// register, records one backup and saves it.
int saveAsAnotherProcess(const QString &zipName)
{
    LastBackupRegister reg;
    const QString path = qEnvironmentVariable("PACKWART_TEST_REGISTER");
    // The different exit codes tell a failed load (2) from a failed save (3) when the parent
    // compares them with 0.
    if (!reg.LoadRegister(path))
        return 2;
    reg.UpdateLastBackup(backedUp(zipName, QStringLiteral("/nacht/"), BackupTime));
    try {
        reg.SaveRegister(path);
    } catch (const PackwartError &) {
        return 3;
    }
    return 0;
}

// Written out instead of using a QtTest main macro because the choice of role must come before the
// tests. The application object comes first, as applicationFilePath() needs it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const QString zipName = qEnvironmentVariable("PACKWART_TEST_SAVE_AS"); !zipName.isEmpty())
        return saveAsAnotherProcess(zipName);
    TestLastBackupRegister test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lastbackupregister.moc"
