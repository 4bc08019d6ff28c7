/*
 * Tests saving and loading of job files down to the single byte, including damaged input, the
 * optional retention block and failing writes. ExampleBytes is the reference: exampleJob builds
 * the job that must produce it, and the damage tests replace bytes in it at fixed offsets before
 * loading. Loading takes a LastBackupRegister as well, which supplies the last backup of an
 * archive job. Files live in a temporary folder that init renews, so no test sees the files of
 * another.
 */
#include "common/FileWriteLimit.h"
#include "common/TestFiles.h"
#include "common/ZipWriterTest.h"
#include "core/model/JobFile.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TBackupJob.h"
#include "core/settings/TSettings.h"
#include "core/util/PackwartError.h"
#include "model_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// fromHex skips characters that are not hex digits, so spaces can group the records. It skips
// typing errors just as quietly, which is why exampleIs69Bytes checks the length.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// One archive job Daten.zip with one recursive folder source.
TBackupJob exampleJob(const QString &targetDir, const QString &folder)
{
    TBackupJob job;
    // The settings supply the bytes at offsets 40 to 46 of ExampleBytes, so a changed default in
    // TSettings changes the expected file too.
    auto archiveJob = NewArchiveJob(TSettings());
    archiveJob->ZipName = QStringLiteral("Daten.zip");
    archiveJob->TargetDir = targetDir;
    // The folder source is added before the archive job moves into the list; the returned pointer
    // serves only to set Recursive.
    AddFolderSource(job, *archiveJob, folder, {})->Recursive = true;
    addArchiveJob(job, std::move(archiveJob));
    return job;
}

// Offsets used by the tests: magic string 0, version 9, remark 11, count of archive jobs 13,
// ZipName 15, TargetDir 26, its remark 38, DateFormat 45, count of folder sources 49, folder path
// 51, count of file sources 67. Strings are 06, a length byte and the text; small integers are 02
// and one byte; booleans are a single 08 or 09.
const QByteArray ExampleBytes = hex("06074040 4b505740 40"
                                    "0201 0600 0201"
                                    "0609 446174656e2e7a6970"
                                    "060a 443a5c4261636b75705c"
                                    "0600 08 09 06015f 0200 09 08"
                                    "0201 0608 433a5c5465787465 09 0600 08 09 08"
                                    "0200");

// Every persistent field, one line per record, so that a difference names itself.
QStringList persistentFields(const TBackupJob &job)
{
    QStringList lines{job.Remark};
    // LastDir and LastTime are left out because they come from the register, not from the job
    // file. The retention values are missing too; retentionFollowsTheArchiveJobs compares them on
    // their own.
    for (const auto &a : job.ArchiveJobs) {
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                     .arg(a->ZipName, a->TargetDir, a->Remark)
                     .arg(a->AutoDate)
                     .arg(a->UseSeparator)
                     .arg(a->Separator)
                     .arg(a->DateFormat)
                     .arg(a->CreateNew)
                     .arg(a->Verify);
        for (const auto &f : a->Folders)
            lines << QStringLiteral("  folder %1|%2|%3|%4|%5|%6")
                         .arg(f->Path)
                         .arg(f->AllFiles)
                         .arg(f->Wildcards)
                         .arg(f->SysAndHidden)
                         .arg(f->Recursive)
                         .arg(f->FullPaths);
        for (const auto &f : a->Files)
            lines << QStringLiteral("  file %1|%2").arg(f->Path).arg(f->FullPaths);
    }
    return lines;
}

// The retention block as the job file carries it after the archive jobs.
QByteArray retentionBlock(const QByteArray &settings, const QByteArray &count = hex("0201"))
{
    // The block opens with a marker stored as an ordinary string, 06 and length 0x14 = 20,
    // followed by the number of entries. An entry is place, keepNewest, keepWeeks and a boolean
    // for retentionConfirmed.
    return hex("0614") + QByteArray("@@KPW-Aufbewahrung@@") + count + settings;
}

} // namespace

class TestJobFile : public QObject
{
    Q_OBJECT

private:
    // Overwrites the same job.pwk on each call, so a test can load several variants one after the
    // other but has only the latest on disk.
    QString writeBytes(const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(QStringLiteral("job.pwk"));
        TestFiles::writeFile(path, bytes);
        return path;
    }

    // Held by pointer so that init can replace it; replacing it deletes the previous folder with
    // its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // No test fills this register; it serves loads in which the last backup plays no part.
    LastBackupRegister m_noBackups;

private slots:
    // QtTest calls init before each test function and each data row.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void oneFolderJobAsBytes_data()
    {
        QTest::addColumn<QString>("targetDir");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Windows strings") << "D:\\Backup\\"
                                         << "C:\\Texte" << ExampleBytes;
        // Only the two paths and their length bytes differ from ExampleBytes: 08 for "/backup/"
        // and 0x10 = 16 for "/home/anna/Texte". Paths are stored as they are, without translating
        // separators.
        QTest::newRow("Linux paths")
            << "/backup/"
            << "/home/anna/Texte"
            << hex("06074040 4b505740 40 0201 0600 0201 0609 446174656e2e7a6970"
                   "0608 2f6261636b75702f"
                   "0600 08 09 06015f 0200 09 08"
                   "0201 0610 2f686f6d652f616e6e612f5465787465 09 0600 08 09 08"
                   "0200");
    }
    void oneFolderJobAsBytes()
    {
        QFETCH(QString, targetDir);
        QFETCH(QString, folder);
        QFETCH(QByteArray, bytes);
        TBackupJob job = exampleJob(targetDir, folder);
        // Set explicitly so that the check after WriteJobFile shows the flag being cleared by a
        // successful save.
        job.Modified = true;
        const QString path = m_dir->filePath(QStringLiteral("job.pwk"));
        WriteJobFile(job, path);
        QVERIFY(!job.Modified);
        // Compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(TestFiles::readFile(path).toHex(' '), bytes.toHex(' '));

        // Reading back into a second job proves that the loader understands the bytes and not only
        // that the writer is stable.
        TBackupJob loaded;
        QCOMPARE(LoadJobFile(loaded, path, m_noBackups), JobFileLoad::Loaded);
        QCOMPARE(persistentFields(loaded), persistentFields(job));
    }

    // The other tests address records by offset, so a byte too many or too few in the example
    // would make them damage the wrong record.
    void exampleIs69Bytes() { QCOMPARE(ExampleBytes.size(), 69); }

    void roundTripWithRegisterAndOrder()
    {
        TBackupJob job;
        job.Remark = QStringLiteral("Übersicht");
        // Written in this unsorted order; the load sorts.
        for (const char *name : {"c.zip", "Übung.zip", "a.zip"}) {
            // push_back goes around the sorted insertion of addArchiveJob, which is what keeps the
            // list unsorted.
            auto archiveJob = NewArchiveJob(TSettings());
            archiveJob->ZipName = QString::fromUtf8(name);
            archiveJob->TargetDir = QStringLiteral("/media/sich/");
            job.ArchiveJobs.push_back(std::move(archiveJob));
        }
        // Refers to the archive job itself, not to the list slot, so sorting the list later does
        // not invalidate it.
        TArchiveJob &c = *job.ArchiveJobs[0];
        // Longer than 255 characters, so the remark needs the string form with a 32-bit length.
        c.Remark = QString(300, QLatin1Char('r'));
        c.AutoDate = true;
        c.UseSeparator = false;
        c.Separator = QStringLiteral("#");
        // Above 32767, so the value needs the 32-bit integer form; a 16-bit one would turn it
        // negative.
        c.DateFormat = 40000;
        c.CreateNew = false;
        c.Verify = true;
        AddFolderSource(job, c, QStringLiteral("/home/anna/Bücher/"),
                        QStringLiteral("*.doc\r\n*.xls"));
        c.Folders.back()->SysAndHidden = true;
        c.Folders.back()->FullPaths = true;
        c.Files.push_back(NewSourceFile());
        c.Files.back()->Path = QStringLiteral("/etc/fstab");
        c.Files.back()->FullPaths = true;
        const QString path = m_dir->filePath(QStringLiteral("job.pwk"));
        WriteJobFile(job, path);

        const QString registerPath = m_dir->filePath(QStringLiteral("packwart.bud"));
        // The entry is in upper case and must still match c.zip. The text up to the last slash is
        // the folder, the rest a day number: 45322 is 31 January 2024, and 0.916875 of 86400
        // seconds is 79218 seconds, that is 22:00:18.
        TestFiles::writeFile(registerPath, "C.ZIP=/media/sich_240131/45322.91687500\r\n");
        LastBackupRegister lastBackups;
        QVERIFY(lastBackups.LoadRegister(registerPath));

        TBackupJob loaded;
        QCOMPARE(LoadJobFile(loaded, path, lastBackups), JobFileLoad::Loaded);
        QVERIFY(!loaded.Unnamed);
        QVERIFY(!loaded.Modified);
        QCOMPARE(zipNames(loaded),
                 QString::fromUtf8("a.zip c.zip Übung.zip").split(QLatin1Char(' ')));
        // The original is still in the order c, Übung, a and has to be sorted before the two lists
        // can be compared line by line.
        sortArchiveJobs(job);
        QCOMPARE(persistentFields(loaded), persistentFields(job));
        // c.zip is at index 1 after sorting. a.zip has no entry in the register and therefore
        // keeps an empty LastDir and an invalid LastTime.
        QCOMPARE(loaded.ArchiveJobs[1]->LastDir, QStringLiteral("/media/sich_240131/"));
        QCOMPARE(loaded.ArchiveJobs[1]->LastTime, QDateTime(QDate(2024, 1, 31), QTime(22, 0, 18)));
        QVERIFY(loaded.ArchiveJobs[0]->LastDir.isEmpty());
        QVERIFY(!loaded.ArchiveJobs[0]->LastTime.isValid());
    }

    void versions_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<JobFileLoad>("result");
        // The width of the integer does not matter, only its value: 03 0100 is 1 just like 02 01.
        QTest::newRow("1 in 16 bits") << hex("030100") << JobFileLoad::Loaded;
        QTest::newRow("0") << hex("0200") << JobFileLoad::Loaded;
        QTest::newRow("negative") << hex("02ff") << JobFileLoad::Loaded;
        QTest::newRow("2") << hex("0202") << JobFileLoad::NewerVersion;
        // Little-endian 0x7fffffff, the largest signed 32-bit value.
        QTest::newRow("huge") << hex("04ffffff7f") << JobFileLoad::NewerVersion;
    }
    void versions()
    {
        QFETCH(QByteArray, version);
        QFETCH(JobFileLoad, result);
        QByteArray bytes = ExampleBytes;
        // Replaces the version record at offsets 9 and 10; a longer record moves the rest of the
        // file back without harming it.
        bytes.replace(9, 2, version);
        TBackupJob job;
        QCOMPARE(LoadJobFile(job, writeBytes(bytes), m_noBackups), result);
        // A newer version is refused before any archive job is taken over, yet the job counts as
        // named afterwards.
        QCOMPARE(job.ArchiveJobs.size(), size_t(result == JobFileLoad::Loaded ? 1 : 0));
        QVERIFY(!job.Unnamed);
    }

    // Damaged files: (offset, length) of the example replaced by other bytes.
    void damagedFiles_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("replacement");
        QTest::addColumn<int>("archiveJobsKept");
        QTest::newRow("empty file") << 0 << 69 << QByteArray() << 0;
        QTest::newRow("magic in other case") << 2 << 7 << QByteArray("@@kpw@@") << 0;
        QTest::newRow("magic as integer") << 0 << 9 << hex("0201") << 0;
        // Keeps bytes 0 to 11, so the remark has its tag 06 but no length byte.
        QTest::newRow("cut in the remark") << 12 << 57 << QByteArray() << 0;
        // Even the missing value of the last count spoils the archive job, although all its other
        // fields have been read.
        QTest::newRow("cut in the last value") << 68 << 1 << QByteArray() << 0;
        QTest::newRow("unknown tag for DateFormat") << 45 << 1 << hex("05") << 0;
        // 0x77359400 is 2000000000. The first archive job is complete and is kept; the read of the
        // second hits the end of the file. The count must not be used to reserve memory.
        QTest::newRow("two billion archive jobs") << 13 << 2 << hex("0400943577") << 1;
        // Here the one archive job never gets complete, so nothing is kept, unlike in the row
        // above.
        QTest::newRow("two billion folder sources") << 49 << 2 << hex("0400943577") << 0;
        QTest::newRow("ZipName longer than the file") << 15 << 2 << hex("0cffffff7f") << 0;
        // 0xfffffff6 is -10 as a signed length.
        QTest::newRow("ZipName of negative length") << 15 << 2 << hex("0cf6ffffff") << 0;
        // 0x3fffffff UTF-16 units are 2147483646 bytes, far more than the file holds.
        QTest::newRow("UTF-16 path beyond the end") << 51 << 2 << hex("12ffffff3f") << 0;
        // No file name holds NUL: such a path is damage, and would name another file than the
        // one it shows.
        QTest::newRow("NUL in ZipName") << 20 << 1 << hex("00") << 0;
        QTest::newRow("NUL in TargetDir") << 30 << 1 << hex("00") << 0;
        QTest::newRow("NUL in a folder source") << 58 << 1 << hex("00") << 0;
        // Replaces the file source count 0 by 1 and appends a source with the path "a", NUL, "x"
        // and a boolean.
        QTest::newRow("NUL in a file source") << 67 << 2 << hex("0201 0603 610078 08") << 0;
        // Swaps the whole path record at offsets 51 to 60 for a UTF-8 one of three bytes: "/",
        // NUL, "x".
        QTest::newRow("NUL in a UTF-8 path") << 51 << 10 << hex("1403000000 2f0078") << 0;
    }
    void damagedFiles()
    {
        QFETCH(int, offset);
        QFETCH(int, length);
        QFETCH(QByteArray, replacement);
        QFETCH(int, archiveJobsKept);
        QByteArray bytes = ExampleBytes;
        bytes.replace(offset, length, replacement);
        TBackupJob job;
        QCOMPARE(LoadJobFile(job, writeBytes(bytes), m_noBackups), JobFileLoad::ReadError);
        // Archive jobs read completely before the damage stay in the job; one broken off halfway
        // is not added.
        QCOMPARE(job.ArchiveJobs.size(), size_t(archiveJobsKept));
        QVERIFY(!job.Unnamed);
        QVERIFY(!job.Modified);
    }

    void truncatedFileKeepsCompleteArchiveJobsInFileOrder()
    {
        TBackupJob job;
        for (const char *name : {"b.zip", "a.zip"}) {
            auto archiveJob = NewArchiveJob(TSettings());
            archiveJob->ZipName = QString::fromLatin1(name);
            job.ArchiveJobs.push_back(std::move(archiveJob));
        }
        const QString path = m_dir->filePath(QStringLiteral("job.pwk"));
        WriteJobFile(job, path);
        QByteArray bytes = TestFiles::readFile(path);
        // Makes sure that the count really is at offset 13 before the next line changes its value
        // byte.
        QCOMPARE(bytes.mid(13, 2), hex("0202"));
        bytes[14] = 3; // the file promises a third archive job it does not hold

        TBackupJob loaded;
        QCOMPARE(LoadJobFile(loaded, writeBytes(bytes), m_noBackups), JobFileLoad::ReadError);
        // After a read error the list is not sorted: b.zip stays before a.zip, as in the file.
        QCOMPARE(zipNames(loaded), QStringList({QStringLiteral("b.zip"), QStringLiteral("a.zip")}));
    }

    void negativeCountsMeanNone()
    {
        QByteArray bytes = ExampleBytes;
        // The replacement covers offsets 49 to 68, that is everything from the folder source count
        // to the end of the file.
        bytes.replace(49, 20, hex("02fb 02ff")); // -5 folder sources, -1 file sources
        TBackupJob job;
        QCOMPARE(LoadJobFile(job, writeBytes(bytes), m_noBackups), JobFileLoad::Loaded);
        QCOMPARE(job.ArchiveJobs.size(), size_t(1));
        QVERIFY(job.ArchiveJobs[0]->Folders.empty());

        // With no archive jobs to read, the bytes that follow the count are trailing bytes and do
        // not matter.
        bytes.replace(13, 2, hex("0280")); // -128 archive jobs
        TBackupJob none;
        QCOMPARE(LoadJobFile(none, writeBytes(bytes), m_noBackups), JobFileLoad::Loaded);
        QVERIFY(none.ArchiveJobs.empty());
    }

    void trailingBytesAreIgnored()
    {
        TBackupJob job;
        // The loader looks for a retention block after the archive jobs, so bytes that are not one
        // must still count as a successful load.
        QCOMPARE(LoadJobFile(job, writeBytes(ExampleBytes + "junk"), m_noBackups),
                 JobFileLoad::Loaded);
        QCOMPARE(job.ArchiveJobs.size(), size_t(1));
    }

    void retentionFollowsTheArchiveJobs()
    {
        TBackupJob job;
        for (const char *name : {"c.zip", "a.zip"}) {
            auto archiveJob = NewArchiveJob(TSettings());
            archiveJob->ZipName = QString::fromLatin1(name);
            job.ArchiveJobs.push_back(std::move(archiveJob));
        }
        const QString path = m_dir->filePath(QStringLiteral("job.pwk"));
        WriteJobFile(job, path);
        // Saved while no archive job has a retention, so the file ends after the archive jobs and
        // can serve as the prefix to compare with.
        const QByteArray withoutRetention = TestFiles::readFile(path);

        // c.zip is at place 0 in the file but at index 1 after the load sorts. The expected entry
        // reads: place 0, newest 7, weeks 0x012c = 300, confirmed 09. a.zip gets no entry.
        TArchiveJob &c = *job.ArchiveJobs[0];
        c.keepNewest = 7;
        c.keepWeeks = 300;
        c.retentionConfirmed = true;
        WriteJobFile(job, path);
        // A reader of the format without the block reads the same bytes up to its end.
        QCOMPARE(
            TestFiles::readFile(path).toHex(' '),
            QByteArray(withoutRetention + retentionBlock(hex("0200 0207 03 2c01 09"))).toHex(' '));

        TBackupJob loaded;
        QCOMPARE(LoadJobFile(loaded, path, m_noBackups), JobFileLoad::Loaded);
        // The block names archive jobs by their place in the file, not in the sorted list.
        QCOMPARE(zipNames(loaded), QStringList({QStringLiteral("a.zip"), QStringLiteral("c.zip")}));
        QCOMPARE(loaded.ArchiveJobs[0]->keepNewest, 0);
        QCOMPARE(loaded.ArchiveJobs[1]->keepNewest, 7);
        QCOMPARE(loaded.ArchiveJobs[1]->keepWeeks, 300);
        QVERIFY(loaded.ArchiveJobs[1]->retentionConfirmed);
    }

    void unsoundRetentionBlockKeepsEveryBackup_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("keepNewest");
        // Place 0, newest 3, weeks 1, not confirmed. The rows below vary this entry and must all
        // give 0, which the test's name equates with keeping every backup.
        QTest::newRow("sound") << retentionBlock(hex("0200 0203 0201 08")) << 3;
        QTest::newRow("ends early") << retentionBlock(hex("0200 0203 0201")) << 0;
        // The count promises two entries. The first one is sound but must not be applied alone.
        QTest::newRow("second entry missing")
            << retentionBlock(hex("0200 0203 0201 08"), hex("0202")) << 0;
        // The example has one archive job, so 0 is the only valid place.
        QTest::newRow("no such archive job") << retentionBlock(hex("0201 0203 0201 08")) << 0;
        QTest::newRow("negative place") << retentionBlock(hex("02ff 0203 0201 08")) << 0;
        QTest::newRow("keeps none") << retentionBlock(hex("0200 0200 0201 08")) << 0;
        // 0xfd is -3 as a signed byte.
        QTest::newRow("keeps a negative count") << retentionBlock(hex("0200 02fd 0201 08")) << 0;
        // 0x0209 is 521 weeks, one more than ten years of 52 weeks.
        QTest::newRow("weeks beyond ten years") << retentionBlock(hex("0200 0203 030902 08")) << 0;
        // A string "abc" stands where the integer for keepNewest belongs.
        QTest::newRow("wrong tag") << retentionBlock(hex("0200 0603616263 0201 08")) << 0;
        QTest::newRow("other trailing bytes") << QByteArray("junk") << 0;
    }
    void unsoundRetentionBlockKeepsEveryBackup()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, keepNewest);
        TBackupJob job;
        // An unsound block costs only the retention: the load still succeeds and the archive job
        // is there.
        QCOMPARE(LoadJobFile(job, writeBytes(ExampleBytes + block), m_noBackups),
                 JobFileLoad::Loaded);
        QCOMPARE(job.ArchiveJobs.size(), size_t(1));
        QCOMPARE(job.ArchiveJobs[0]->keepNewest, keepNewest);
        QCOMPARE(job.ArchiveJobs[0]->keepWeeks, keepNewest > 0 ? 1 : 0);
    }

    void unopenableFileThrows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("fifo, which would block the open") << QStringLiteral("fifo");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void unopenableFileThrows()
    {
        QFETCH(QString, kind);
        const QString path = m_dir->filePath(kind + QStringLiteral(".pwk"));
        // For "missing" nothing is created. Opening a fifo for reading waits for a writer, so the
        // loader has to recognise it beforehand or this row would hang.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        TBackupJob job;
        try {
            (void)LoadJobFile(job, path, m_noBackups);
            QFAIL("no error raised");
        } catch (const PackwartError &error) {
            QVERIFY2(error.message().startsWith(
                         QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(path)),
                     qPrintable(error.message()));
            // The fixed text around the path has 35 characters, so at least two more must follow
            // it.
            QVERIFY(error.message().size() > path.size() + 36); // the system's reason follows
        }
        // The job counts as named even though the file could not be opened.
        QVERIFY(!job.Unnamed);
    }

    void uncreatableFileThrowsAndKeepsModified()
    {
        TBackupJob job = exampleJob(QStringLiteral("/b/"), QStringLiteral("/t"));
        job.Modified = true;
        const QString path = m_dir->filePath(QStringLiteral("folder.pwk"));
        // A folder in the place of the target makes the save fail whatever the user's rights are,
        // even for root.
        QVERIFY(QDir().mkdir(path));
        try {
            WriteJobFile(job, path);
            QFAIL("no error raised");
        } catch (const PackwartError &error) {
            QVERIFY2(error.message().startsWith(
                         QStringLiteral("Datei \"%1\" kann nicht erstellt werden. ").arg(path)),
                     qPrintable(error.message()));
        }
        // The changes are not saved, so the flag must survive the failure; the folder must not be
        // replaced either.
        QVERIFY(job.Modified);
        QVERIFY(QFileInfo(path).isDir());
    }

    // A full disk (here a file size limit) must neither leave a cut-off file nor pass unnoticed.
    void fullDiskKeepsOldFile_data()
    {
        QTest::addColumn<bool>("isRegister");
        QTest::newRow("job file") << false;
        QTest::newRow("last-backup register") << true;
    }

    void fullDiskKeepsOldFile()
    {
        QFETCH(bool, isRegister);
        const QString path = m_dir->filePath(QStringLiteral("old"));
        TestFiles::writeFile(path, ExampleBytes);
        TBackupJob job = exampleJob(QStringLiteral("/b/"), QStringLiteral("/t"));
        // The remark alone is longer than the 4096 bytes allowed below, so the write of the job
        // file must fail.
        job.Remark = QString(8000, QLatin1Char('r'));
        job.Modified = true;
        LastBackupRegister reg;
        TArchiveJob &archiveJob = *job.ArchiveJobs.front();
        archiveJob.LastDir = QStringLiteral("/b/");
        archiveJob.LastTime = QDateTime(QDate(2024, 1, 31), QTime(22, 0));
        // One archive job is reused under 200 names, because the register keeps its entries by zip
        // name; together they exceed the limit.
        for (int i = 0; i < 200; ++i) {
            archiveJob.ZipName = QStringLiteral("Sicherung-%1.zip").arg(i);
            reg.UpdateLastBackup(archiveJob);
        }
        try {
            // Lives only inside the try block, so it is destroyed before the catch block and the
            // checks after it run.
            const FileWriteLimit limit(4096);
            if (isRegister)
                reg.SaveRegister(path);
            else
                WriteJobFile(job, path);
            QFAIL("no error raised");
        } catch (const PackwartError &error) {
            // The write limit stands in for a full disk; the system's reason is EFBIG then.
            QCOMPARE(error.message(),
                     QStringLiteral("Stream-Schreibfehler: Die Datei ist zu groß für das "
                                    "Dateisystem."));
        }
        // The old content must be complete, so new data may not be written straight over the
        // existing file.
        QCOMPARE(TestFiles::readFile(path), ExampleBytes);
        QVERIFY(job.Modified);
        // Hidden files are listed as well, so a temporary file left behind by the failed write
        // would be found.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("old")});
    }
};

QTEST_GUILESS_MAIN(TestJobFile)
#include "tst_jobfile.moc"
