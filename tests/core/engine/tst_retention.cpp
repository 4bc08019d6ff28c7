// Retention of dated backups: which old dated folders of an archive job go, which stay and
// why, and that only a run that wrote and verified everything lets any of them go.
#include "common/TestFiles.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/BackupRetention.h"
#include "core/engine/JobRun.h"
#include "core/engine/ProtocolList.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TBackupJob.h"
#include "core/model/TargetFolder.h"
#include "core/settings/TSettings.h"
#include "enginerun_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace EngineTest;

using TestFiles::writeFile;

namespace {

// addJob gives the job this name and makeBackup writes it. A dated folder without a file of this
// name is not a backup of the job.
const QString ZipName = u"Daten.zip"_s;
// The day of the run, unless a test needs another one.
const QDate Today(2026, 12, 15);

QString folderOf(const TArchiveJob &job, const QDate &date)
{
    // Drops the separator at the end of the target folder, so that the result can be compared with
    // the folders BackupRetention lists and a file name can be added after a slash.
    return targetFolder(job, date).chopped(1);
}

// A dated folder as a run of that day leaves it: the zip file, written at noon.
QString makeBackup(const TArchiveJob &job, const QDate &date, const QStringList &others = {})
{
    const QString folder = folderOf(job, date);
    // The time matters: a zip file whose date differs from the day in the folder name keeps its
    // folder from being deleted. The content does not, as these tests never open the archive.
    writeFile(folder + u'/' + ZipName, "PK", QDateTime(date, QTime(12, 0)));
    // A name may contain a slash: "Unterordner/x" puts a subfolder with a file into the backup.
    for (const QString &other : others)
        writeFile(folder + u'/' + other, "fremd");
    return folder;
}

// The lines the retention added to the protocol, with the folder below base shown as "T".
QStringList protocolLines(const ProtocolList &protocol, const QString &base)
{
    QStringList lines;
    for (qsizetype row = 0; row < protocol.count(); ++row)
        if (protocol.at(row)->Action == paRetention)
            lines.append(QString(protocol.at(row)->SourceFile).replace(base, u"T"_s));
    // Sorted, so that the expected lists do not depend on the order in which the lines were
    // logged.
    lines.sort();
    return lines;
}

} // namespace

// Works on two levels. Most tests lay out dated folders with makeBackup, build a BackupRetention
// with the folder just written and a fixed day, compare its plan and then call apply() to see what
// really goes. The last three go through runAll(), where a JobRun writes a real archive and
// decides itself whether old folders may be deleted; these use the current date, since the run is
// not given one.
class TestRetention : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void oldestBeyondTheLimitGo_data();
    void oldestBeyondTheLimitGo();
    void yearChange_data();
    void yearChange();
    void keepOneKeepsOnlyTheWrittenFolder();
    void weeklyBackupsStay();
    void foreignFilesKeepTheFolder();
    void linkIsNeverFollowed();
    void folderOnAnotherDeviceStays();
    void folderChangedSinceThePlanStays();
    void archiveOfAnotherDayStays();
    void completedRunDeletes();
    void runThatWasNotCleanDeletesNothing_data();
    void runThatWasNotCleanDeletesNothing();
    void windowAsksUntilConfirmed();

private:
    // The job lives behind a pointer in ArchiveJobs, so the returned reference stays valid when a
    // test adds further jobs.
    TArchiveJob &addJob(const QString &separator, bool useSeparator = true, int format = 0);
    // An archive job with the separator "_" that keeps the newest keepNewest dated folders.
    TArchiveJob &keeping(int keepNewest);
    JobRun::Outcome runAll();

    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<TBackupJob> m_job;
    std::unique_ptr<ProtocolList> m_protocol;
    LastBackupRegister m_register;
    TSettings m_settings;
    ScriptedObserver m_observer;
    // The folders deleted by the latest runAll(); replaced on each call, not added to.
    QStringList m_deleted;
    // Asked before old folders are deleted; false keeps them. While it is empty the run gets no
    // such function and deletes without asking.
    std::function<bool(TArchiveJob &, const QStringList &)> m_confirm;
};

void TestRetention::init()
{
    // Qt Test calls init() before each test function and each data row, so no row sees folders of
    // another. Replacing the pointer also removes the previous directory from the disk.
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    // The source folder that addJob puts into the archive. Only the tests that call runAll() read
    // it.
    makeTree(m_temp->filePath(u"D"_s), {u"a.txt"_s, u"Sub/b.txt"_s});
    m_job = std::make_unique<TBackupJob>();
    m_protocol = std::make_unique<ProtocolList>();
    m_register = LastBackupRegister();
    m_settings = TSettings();
    m_settings.ZipTempDir = m_temp->filePath(u"tmp/"_s);
    m_observer = ScriptedObserver();
    m_deleted.clear();
    m_confirm = nullptr;
}

TArchiveJob &TestRetention::addJob(const QString &separator, bool useSeparator, int format)
{
    auto job = archiveJob(m_temp->filePath(u"Ziel/Sicherung"_s), ZipName, true, false);
    addFolder(*job, m_temp->filePath(u"D"_s));
    job->AutoDate = true;
    job->UseSeparator = useSeparator;
    job->Separator = separator;
    job->DateFormat = format;
    // The folder just written counts as one of the two, so one older backup stays beside it.
    job->keepNewest = 2;
    m_job->ArchiveJobs.push_back(std::move(job));
    return *m_job->ArchiveJobs.back();
}

TArchiveJob &TestRetention::keeping(int keepNewest)
{
    TArchiveJob &job = addJob(u"_"_s);
    job.keepNewest = keepNewest;
    return job;
}

JobRun::Outcome TestRetention::runAll()
{
    // The JobRun is new on each call, but job, register and protocol are the test's own. What one
    // run changes in the job, such as a given confirmation, is therefore still there for the next.
    JobRun run(*m_protocol, ZipArchiv(), m_settings, m_register, m_temp->filePath(u"reg.bud"_s),
               m_observer);
    if (m_confirm)
        run.setRetentionConfirmation(m_confirm);
    const JobRun::Outcome outcome = run.runAll(*m_job);
    // Taken over here because the run object ends with this function.
    m_deleted = run.deletedFolders();
    return outcome;
}

void TestRetention::oldestBeyondTheLimitGo_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("useSeparator");
    QTest::addColumn<int>("format");
    QTest::newRow("_ JJMMTT") << u"_"_s << true << 0;
    QTest::newRow("- TTMMJJ") << u"-"_s << true << 1;
    QTest::newRow("backslash JJTTMM: dated subfolders") << u"\\"_s << true << 2;
    QTest::newRow("| MMTTJJ") << u"|"_s << true << 3;
    QTest::newRow("# TTMMJJ") << u"#"_s << true << 1;
    QTest::newRow("no separator MMTTJJ") << u"_"_s << false << 3;
    // The other rows use formats 0 to 3; 9 lies outside that range.
    QTest::newRow("unknown format counts as JJMMTT") << u"~"_s << true << 9;
}

void TestRetention::oldestBeyondTheLimitGo()
{
    QFETCH(QString, separator);
    QFETCH(bool, useSeparator);
    QFETCH(int, format);
    const TArchiveJob &job = addJob(separator, useSeparator, format);
    const QString written = makeBackup(job, Today);
    QStringList old;
    // Oldest first: 11, 12, 13 and 14 December. With keepNewest at 2 the folder of the 15th and
    // that of the 14th stay, so the first three entries of old must go.
    for (int daysAgo = 4; daysAgo >= 1; --daysAgo)
        old.append(makeBackup(job, Today.addDays(-daysAgo)));
    // Near misses of the pattern that must all stay: another name, seven digits, no date.
    const QString prefix = folderOf(job, Today).chopped(6);
    // Cutting six characters removes the date and leaves the name with its separator. The last
    // decoy loses one character more and gets an x instead; in the row without a separator that
    // character is the final letter of the name. 999999 has six digits but no month 99.
    const QStringList decoys{prefix + u"1612266"_s, prefix + u"999999"_s,
                             m_temp->filePath(u"Ziel/Andere_261201"_s),
                             prefix.chopped(1) + u"x261201"_s};
    // Each decoy holds a zip file of the right name, so only the folder name can rule it out. One
    // taken for a backup would show up in the plan or in keptFolders, which must be empty.
    for (const QString &decoy : decoys)
        writeFile(decoy + u'/' + ZipName, "PK", QDateTime(Today.addDays(-30), QTime(12, 0)));

    // The written folder is passed with a slash at its end here and without one in the other
    // tests; both forms have to be recognised as the same folder.
    BackupRetention retention(job, written + u'/', Today);
    // The comparison includes the order: the plan lists the oldest folder first.
    QCOMPARE(retention.foldersToDelete(), old.mid(0, 3));
    QVERIFY(retention.keptFolders().empty());
    QCOMPARE(retention.apply(*m_protocol), old.mid(0, 3));

    for (int i = 0; i < 3; ++i)
        QVERIFY2(!QFileInfo::exists(old[i]), qPrintable(old[i]));
    for (const QString &folder : decoys + QStringList{old[3], written})
        QVERIFY2(QFile::exists(folder + u'/' + ZipName), qPrintable(folder));
    // Exactly one line for each deleted folder, hence none about the decoys or the backups that
    // stay.
    QCOMPARE(protocolLines(*m_protocol, m_temp->path()).size(), 3);
    QVERIFY(protocolLines(*m_protocol, m_temp->path())
                .contains(u"gelöscht: "_s + QString(old[0]).replace(m_temp->path(), u"T"_s)));
    QCOMPARE(m_protocol->Problems, 0);
}

void TestRetention::yearChange_data()
{
    QTest::addColumn<int>("format");
    for (int format = 0; format <= 3; ++format)
        QTest::addRow("format %d", format) << format;
}

void TestRetention::yearChange()
{
    QFETCH(int, format);
    // The order must come from the date, not from the name. In a format that begins with the day,
    // 1 January 2027 is 010127 and 30 December 2026 is 301226, so sorting by name would take the
    // January folder for the older one.
    const TArchiveJob &job = addJob(u"_"_s, true, format);
    const QDate today(2027, 1, 2);
    const QString written = makeBackup(job, today);
    const QString dec30 = makeBackup(job, QDate(2026, 12, 30));
    const QString dec31 = makeBackup(job, QDate(2026, 12, 31));
    const QString jan1 = makeBackup(job, QDate(2027, 1, 1));

    BackupRetention retention(job, written, today);
    // The limit of 2 from addJob is used up by 2 January, just written, and 1 January.
    QCOMPARE(retention.foldersToDelete(), (QStringList{dec30, dec31}));
    (void)retention.apply(*m_protocol);
    QVERIFY(QFileInfo::exists(jan1));
    QVERIFY(!QFileInfo::exists(dec31));
}

void TestRetention::keepOneKeepsOnlyTheWrittenFolder()
{
    const TArchiveJob &job = keeping(1);
    const QString written = makeBackup(job, Today);
    const QString yesterday = makeBackup(job, Today.addDays(-1));
    // Same day and month as the written folder, so only the year tells the two apart.
    const QString lastYear = makeBackup(job, Today.addYears(-1));

    BackupRetention retention(job, written, Today);
    QCOMPARE(retention.apply(*m_protocol), (QStringList{lastYear, yesterday}));
    // Lists what is really on the disk, so a folder that was reported as deleted but only emptied
    // would fail here.
    QCOMPARE(QDir(m_temp->filePath(u"Ziel"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(written).fileName()});
    QVERIFY(QFile::exists(written + u'/' + ZipName));
}

void TestRetention::weeklyBackupsStay()
{
    TArchiveJob &job = addJob(u"_"_s);
    job.keepNewest = 2;
    // The current week counts as one of the three. Weeks run from Monday: the 16th stands for the
    // week from the 14th, the 13th for the week from the 7th, and the 6th for the week from 30
    // November.
    job.keepWeeks = 3;
    const QDate today(2026, 12, 16); // a Wednesday
    QString written;
    // One backup a day, 27 in all, of which four stay. written ends up as the folder of the last
    // day.
    for (QDate day(2026, 11, 20); day <= today; day = day.addDays(1))
        written = makeBackup(job, day);

    BackupRetention retention(job, written, today);
    (void)retention.apply(*m_protocol);
    // The two newest, then the newest of the week before and of the week before that.
    QStringList left =
        QDir(m_temp->filePath(u"Ziel"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // entryList sorts by name, which is also the order of the dates here because format 0 puts the
    // year first and the day last.
    QCOMPARE(left, (QStringList{u"Sicherung_261206"_s, u"Sicherung_261213"_s, u"Sicherung_261215"_s,
                                u"Sicherung_261216"_s}));
}

void TestRetention::foreignFilesKeepTheFolder()
{
    const TArchiveJob &job = keeping(1);
    const QString written = makeBackup(job, Today);
    // 12 December with an extra file, and below it 13 December with an extra subfolder. With a
    // limit of 1 both are beyond it, so only the foreign content can save them.
    const QString withNote = makeBackup(job, Today.addDays(-3), {u"notiz.txt"_s});
    const QString withFolder = makeBackup(job, Today.addDays(-2), {u"Unterordner/x"_s});
    // A dated folder of another archive job only: not this job's backup, not a word about it.
    const QString otherZip = folderOf(job, Today.addDays(-1));
    writeFile(otherZip + u"/Andere.zip"_s, "PK");

    BackupRetention retention(job, written, Today);
    QVERIFY(retention.foldersToDelete().isEmpty());
    // Only the two folders that hold this job's zip file; the one with Andere.zip appears neither
    // here nor in the plan.
    QCOMPARE(retention.keptFolders().size(), size_t(2));
    (void)retention.apply(*m_protocol);
    // The reason names the direct entry of the dated folder, so the subfolder is given and not the
    // file x inside it.
    QCOMPARE(protocolLines(*m_protocol, m_temp->path()),
             (QStringList{u"nicht gelöscht: T/Ziel/Sicherung_261212 (enthält weitere Dateien: "
                          "notiz.txt)"_s,
                          u"nicht gelöscht: T/Ziel/Sicherung_261213 (enthält weitere Dateien: "
                          "Unterordner)"_s}));
    QVERIFY(QFile::exists(withNote + u"/notiz.txt"_s));
    QVERIFY(QFile::exists(withNote + u'/' + ZipName));
    QVERIFY(QFile::exists(withFolder + u"/Unterordner/x"_s));
    QVERIFY(QFile::exists(otherZip + u"/Andere.zip"_s));
    // A folder that is kept for its foreign content is reported but does not count as a problem of
    // the run.
    QCOMPARE(m_protocol->Problems, 0);
}

void TestRetention::linkIsNeverFollowed()
{
    const TArchiveJob &job = keeping(2);
    const QString written = makeBackup(job, Today);
    // The dated name is a link to a folder elsewhere that holds nothing but such an archive.
    const QString elsewhere = m_temp->filePath(u"Woanders"_s);
    // Name and date fit the day in the link's name, so nothing but the link itself can keep it
    // from being deleted.
    writeFile(elsewhere + u'/' + ZipName, "PK", QDateTime(Today.addDays(-1), QTime(12, 0)));
    const QString link = folderOf(job, Today.addDays(-1));
    QVERIFY(QFile::link(elsewhere, link));
    // The link takes no backup's place: the newer of these two stays.
    const QString kept = makeBackup(job, Today.addDays(-2));
    // 12 December, behind the written folder and the 13th. Had the link of the 14th been counted,
    // the 13th would be over the limit of 2 as well and the plan would hold two folders.
    const QString older = makeBackup(job, Today.addDays(-3));

    BackupRetention retention(job, written, Today);
    QCOMPARE(retention.foldersToDelete(), QStringList{older});
    (void)retention.apply(*m_protocol);
    // The link has to survive as well as its target: removing the link alone would also lose the
    // dated entry.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFile::exists(elsewhere + u'/' + ZipName));
    QVERIFY(QFile::exists(kept + u'/' + ZipName));
    QVERIFY(!QFileInfo::exists(older));
    QCOMPARE(protocolLines(*m_protocol, m_temp->path()),
             (QStringList{u"gelöscht: T/Ziel/Sicherung_261212"_s,
                          u"nicht gelöscht: T/Ziel/Sicherung_261214 (ist eine Verknüpfung)"_s}));
}

void TestRetention::folderOnAnotherDeviceStays()
{
    const TArchiveJob &job = keeping(1);
    const QString written = makeBackup(job, Today);
    const QString mounted = folderOf(job, Today.addDays(-1));
    // The mount needs an existing folder to cover.
    QVERIFY(QDir().mkpath(mounted));
    // The result is also not 0 when the mount command cannot be started, so the test is skipped on
    // systems without it.
    if (QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"packwart-test"_s, mounted}) != 0)
        QSKIP("No file system can be mounted here (needs root); a dated folder on another "
              "device is not tested");
    // A failed check returns from the function early; the guard unmounts even then, because a
    // mounted folder would keep the temporary directory from being removed.
    const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_s, {mounted}); });
    // Written after the mount, since a file put there earlier would be hidden beneath it.
    writeFile(mounted + u'/' + ZipName, "PK", QDateTime(Today.addDays(-1), QTime(12, 0)));

    BackupRetention retention(job, written, Today);
    QVERIFY(retention.foldersToDelete().isEmpty());
    (void)retention.apply(*m_protocol);
    QVERIFY(QFile::exists(mounted + u'/' + ZipName));
    QCOMPARE(protocolLines(*m_protocol, m_temp->path()),
             QStringList{u"nicht gelöscht: T/Ziel/Sicherung_261214 (liegt auf einem anderen "
                         "Laufwerk)"_s});
}

void TestRetention::folderChangedSinceThePlanStays()
{
    const TArchiveJob &job = keeping(1);
    const QString written = makeBackup(job, Today);
    const QString old = makeBackup(job, Today.addDays(-1));
    BackupRetention retention(job, written, Today);
    QCOMPARE(retention.foldersToDelete(), QStringList{old});
    // The plan already names this folder. apply() has to look at the content again before it
    // deletes, and leaves the whole folder alone, the zip file included.
    writeFile(old + u"/neu.txt"_s, "seit dem Plan");

    QVERIFY(retention.apply(*m_protocol).isEmpty());
    QVERIFY(QFile::exists(old + u'/' + ZipName));
    QVERIFY(QFile::exists(old + u"/neu.txt"_s));
}

void TestRetention::archiveOfAnotherDayStays()
{
    // Folders named in another date format than Today's: "010626" read as JJMMTT would be
    // a backup of 2001 and the oldest of all.
    const TArchiveJob &job = keeping(1);
    const QString written = makeBackup(job, Today);
    // The digits are a valid date either way: 26 June 2001 with the year first, 1 June 2026 with
    // the day first. The zip file is dated 1 June 2026, and that mismatch with the job's own
    // reading keeps the folder.
    const QString otherFormat = folderOf(job, Today).chopped(6) + u"010626"_s;
    writeFile(otherFormat + u'/' + ZipName, "PK", QDateTime(QDate(2026, 6, 1), QTime(12, 0)));

    BackupRetention retention(job, written, Today);
    QVERIFY(retention.foldersToDelete().isEmpty());
    QCOMPARE(retention.keptFolders().size(), size_t(1));
    QCOMPARE(retention.keptFolders()[0].reason,
             u"das Zip-Archiv ist vom 01.06.2026, nicht vom Tag im Ordnernamen"_s);
}

void TestRetention::completedRunDeletes()
{
    TArchiveJob &job = addJob(u"_"_s);
    const QDate today = QDate::currentDate();
    const QString old2 = makeBackup(job, today.addDays(-2));
    const QString old1 = makeBackup(job, today.addDays(-1));

    // The run itself writes today's folder. Together with yesterday's it fills the limit of 2,
    // which leaves old2 as the only one to go.
    QCOMPARE(runAll(), JobRun::Outcome::Completed);
    QCOMPARE(m_deleted, QStringList{old2});
    QVERIFY(!QFileInfo::exists(old2));
    QVERIFY(QFile::exists(old1 + u'/' + ZipName));
    QVERIFY(QFile::exists(folderOf(job, today) + u'/' + ZipName));
    QVERIFY(protocolLines(*m_protocol, m_temp->path())
                .contains(u"gelöscht: "_s + QString(old2).replace(m_temp->path(), u"T"_s)));
}

void TestRetention::runThatWasNotCleanDeletesNothing_data()
{
    // A key for the branches of the test below; "blocked archive" is the one handled by the final
    // else.
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<JobRun::Outcome>("outcome");
    QTest::newRow("cancelled in the second archive") << u"cancel"_s << JobRun::Outcome::Cancelled;
    QTest::newRow("a source is missing") << u"missing source"_s << JobRun::Outcome::Problems;
    QTest::newRow("verification found a difference")
        << u"verification"_s << JobRun::Outcome::Problems;
    QTest::newRow("another archive not written")
        << u"blocked archive"_s << JobRun::Outcome::ArchiveNotWritten;
}

void TestRetention::runThatWasNotCleanDeletesNothing()
{
    QFETCH(QString, trouble);
    QFETCH(JobRun::Outcome, outcome);
    TArchiveJob &job = addJob(u"_"_s);
    // With a limit of 1 yesterday's backup would go after a clean run, so its survival shows that
    // the trouble held the deletion back.
    job.keepNewest = 1;
    const QDate today = QDate::currentDate();
    const QString old = makeBackup(job, today.addDays(-1));
    // A second archive job, run after the first.
    auto second = archiveJob(m_temp->filePath(u"Zweites"_s), u"z.zip"_s, true, false);
    addFolder(*second, m_temp->filePath(u"D"_s));
    // Taken before the pointer is moved into the list; the object itself does not move, so the
    // reference can still be used below.
    TArchiveJob &other = *second;
    m_job->ArchiveJobs.push_back(std::move(second));

    if (trouble == u"cancel"_s) {
        const QString firstZip = folderOf(job, today) + u'/' + ZipName;
        // Becomes true as soon as the first job's zip file exists, so that archive is written and
        // the cancellation falls into the second. The path is captured by value because the
        // variable is gone when the run calls this.
        m_observer.cancelWhen = [firstZip](int) { return QFile::exists(firstZip); };
    } else if (trouble == u"missing source"_s) {
        addFolder(job, m_temp->filePath(u"gibt es nicht"_s));
    } else if (trouble == u"verification"_s) {
        job.Verify = true;
        // Changes a source file between the writing of the archive and its verification, so the
        // two no longer agree.
        m_observer.beforeVerification = [this] {
            writeFile(m_temp->filePath(u"D/a.txt"_s), "geändert");
        };
    } else {
        // A file stands where the second job needs its target folder, so that folder cannot be
        // created. The first job is not affected, yet its old backup must stay too: the result of
        // the whole run decides.
        writeFile(m_temp->filePath(u"Blockiert"_s), "kein Ordner");
        other.TargetDir = m_temp->filePath(u"Blockiert/"_s);
    }

    QCOMPARE(runAll(), outcome);
    QVERIFY(m_deleted.isEmpty());
    QVERIFY(QFile::exists(old + u'/' + ZipName));
    // Not even a line about folders that were kept: the retention adds nothing to the protocol
    // after such a run.
    QVERIFY(protocolLines(*m_protocol, m_temp->path()).isEmpty());
}

void TestRetention::windowAsksUntilConfirmed()
{
    TArchiveJob &job = addJob(u"_"_s);
    job.keepNewest = 1;
    const QDate today = QDate::currentDate();
    const QString old = makeBackup(job, today.addDays(-1));
    QStringList asked;
    bool answer = false;
    // Refuses at first. Once answer is true it also marks the job as confirmed, which is what
    // spares the later run the question.
    m_confirm = [&](TArchiveJob &archiveJob, const QStringList &folders) {
        asked = folders;
        if (answer)
            archiveJob.retentionConfirmed = true;
        return answer;
    };

    // A refused deletion does not spoil the result; the run still counts as completed.
    QCOMPARE(runAll(), JobRun::Outcome::Completed);
    QCOMPARE(asked, QStringList{old});
    QVERIFY(m_deleted.isEmpty());
    QVERIFY(QFile::exists(old + u'/' + ZipName));

    answer = true;
    QCOMPARE(runAll(), JobRun::Outcome::Completed);
    QCOMPARE(m_deleted, QStringList{old});
    // Set through the reference handed to the callback, which shows that the run passes on the
    // test's own job and not a copy.
    QVERIFY(job.retentionConfirmed);

    // Confirmed once: the next deletion is not asked about.
    const QString older = makeBackup(job, today.addDays(-5));
    // Emptied first, so that the list from the second run cannot be mistaken for a new question.
    asked.clear();
    QCOMPARE(runAll(), JobRun::Outcome::Completed);
    QVERIFY(asked.isEmpty());
    QCOMPARE(m_deleted, QStringList{older});
}

QTEST_GUILESS_MAIN(TestRetention)
#include "tst_retention.moc"
