/*
 * Checks where a backup job puts its archive and how its last backup is shown as text. Each test
 * fills a job in memory, passes it to free functions and compares the strings they return. For the
 * target folder the day is handed in as a fixed date, so the results do not depend on the clock.
 * The paths are only worked out: a temporary folder serves as the base and must still be empty
 * afterwards.
 */
#include "core/model/TArchiveJob.h"
#include "core/model/TargetFolder.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Year 24, month 12 and day 14 are three different numbers, so each order of the date parts gives
// a different folder name.
const QDate Today(2024, 12, 14);

} // namespace

class TestTargetFolder : public QObject
{
    Q_OBJECT

private slots:
    // The expected dates such as 31.01.24 are in the German short format. Once is enough here,
    // since no test changes the locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // In the row names JJ is the year, MM the month and TT the day. With a date, the trailing
    // slash of the target goes first, then separator, date and a new slash follow: "Sich/" becomes
    // "Sich", then "Sich_241214/".
    void targetFolder_data()
    {
        QTest::addColumn<QString>("targetDir"); // below the test's temporary folder
        QTest::addColumn<bool>("autoDate");
        QTest::addColumn<bool>("useSeparator");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("dateFormat");
        QTest::addColumn<QString>("folder");
        QTest::newRow("JJMMTT") << "Sich/" << true << true << "_" << 0 << "Sich_241214/";
        QTest::newRow("TTMMJJ") << "Sich/" << true << true << "_" << 1 << "Sich_141224/";
        QTest::newRow("JJTTMM") << "Sich/" << true << true << "_" << 2 << "Sich_241412/";
        QTest::newRow("MMTTJJ") << "Sich/" << true << true << "_" << 3 << "Sich_121424/";
        // A format number outside 0 to 3 falls back to the order of format 0 and is not an error.
        QTest::newRow("unknown format as JJMMTT")
            << "Sich/" << true << true << "-" << 9 << "Sich-241214/";
        QTest::newRow("separator off ignores it")
            << "Sich/" << true << false << "_" << 0 << "Sich241214/";
        // With a slash as separator the date becomes a folder of its own inside the target instead
        // of a suffix to its name.
        QTest::newRow("folder separator: dated subfolder")
            << "Sich/" << true << true << "/" << 1 << "Sich/141224/";
        // Job files name the folder separator "\\", as the separator list offers it.
        QTest::newRow("backslash: dated subfolder")
            << "Sich/" << true << true << "\\" << 1 << "Sich/141224/";
        QTest::newRow("no trailing separator")
            << "a/Sich" << true << true << "#" << 0 << "a/Sich#241214/";
        // Without the date the separator plays no part, even when it is switched on; the result
        // only has to end in exactly one slash.
        QTest::newRow("without date unchanged") << "a/b/" << false << true << "_" << 0 << "a/b/";
        QTest::newRow("without date, separator added")
            << "a/b" << false << true << "_" << 0 << "a/b/";
    }
    void targetFolder()
    {
        QFETCH(QString, targetDir);
        QFETCH(bool, autoDate);
        QFETCH(bool, useSeparator);
        QFETCH(QString, separator);
        QFETCH(int, dateFormat);
        QFETCH(QString, folder);
        // A new folder for each row, so the check for emptiness at the end cannot be upset by
        // another row.
        QTemporaryDir dir;
        const QString base = dir.path() + QLatin1Char('/');
        TArchiveJob archiveJob;
        archiveJob.ZipName = QStringLiteral("Daten.zip");
        archiveJob.TargetDir = base + targetDir;
        archiveJob.AutoDate = autoDate;
        archiveJob.UseSeparator = useSeparator;
        archiveJob.Separator = separator;
        archiveJob.DateFormat = dateFormat;

        QCOMPARE(targetFolder(archiveJob, Today), base + folder);
        QCOMPARE(zipFilePath(archiveJob, Today), base + folder + QStringLiteral("Daten.zip"));
        QCOMPARE(ContentsZipPath(archiveJob, Today), base + folder + QStringLiteral("Daten.zip"));
        // Showing where today's archive would go leaves no empty folder behind.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // The root consists of nothing but its slash. Here it has to give a folder below the root, not
    // a relative path. Separator and date format are left at the defaults of the job, which give
    // "_" and the order year, month, day.
    void rootTargetGetsADatedFolderBelowIt()
    {
        TArchiveJob archiveJob;
        archiveJob.TargetDir = QStringLiteral("/");
        archiveJob.AutoDate = true;
        QCOMPARE(targetFolder(archiveJob, Today), QStringLiteral("/_241214/"));
    }

    // A job with default values has neither folder nor time, and each text function has its own
    // German wording for that.
    void neverBackedUp()
    {
        const TArchiveJob archiveJob;
        QCOMPARE(lastFolderText(archiveJob), QStringLiteral("nicht gesichert"));
        QCOMPARE(lastTimeText(archiveJob), QStringLiteral("unbekannt"));
    }

    void lastBackupTexts()
    {
        TArchiveJob archiveJob;
        archiveJob.LastDir = QStringLiteral("/media/e/Sich_240131/");
        archiveJob.LastTime = QDateTime(QDate(2024, 1, 31), QTime(22, 0, 18));
        QCOMPARE(lastFolderText(archiveJob), QStringLiteral("/media/e/Sich_240131/"));
        QCOMPARE(displayText(lastFolderText(archiveJob)), QStringLiteral("/media/e/Sich_240131"));
        // Only the beginning is compared, which leaves room for more text after the seconds.
        QVERIFY2(lastTimeText(archiveJob).startsWith(QStringLiteral("31.01.24 22:00:18")),
                 qPrintable(lastTimeText(archiveJob)));

        // A time of exactly midnight is taken as a date without a time, so just the date is shown.
        archiveJob.LastTime.setTime(QTime(0, 0));
        QCOMPARE(lastTimeText(archiveJob), QStringLiteral("31.01.24"));
    }

    // At most one trailing slash is removed, and never the only character: "/a/b//" keeps one
    // slash, and "/" does not become an empty text.
    void displayText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one separator removed") << "/a/b//"
                                               << "/a/b/";
        QTest::newRow("root stays") << "/"
                                    << "/";
        QTest::newRow("no separator") << "nicht gesichert"
                                      << "nicht gesichert";
    }
    void displayText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(displayText(text), shown);
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestTargetFolder)
#include "tst_targetfolder.moc"
