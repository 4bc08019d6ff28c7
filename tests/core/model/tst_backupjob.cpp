/*
 * Checks the functions that build and change a backup job in memory: creation from settings,
 * sorted insertion, lookup, removal, reset and the contents zip path. A test sets up its own
 * objects, calls the model function and compares the resulting fields. The default locale is the
 * one state the tests share: initTestCase sets it to German, and archiveJobsStaySorted changes it
 * for a row and then puts German back.
 */
#include "core/model/TBackupJob.h"
#include "core/settings/TSettings.h"
#include "model_helper.h"

#include <QLocale>
#include <QScopeGuard>
#include <QTest>

namespace {

// Returns the pointer from the two-argument addArchiveJob of the model, so a test can go on
// changing the job after ownership has moved into the list. This overload hides the model's
// function from ordinary lookup here; the inner call still finds it through its argument types.
TArchiveJob *addArchiveJob(TBackupJob &job, const QString &zipName, const QString &targetDir)
{
    auto archiveJob = NewArchiveJob();
    archiveJob->ZipName = zipName;
    archiveJob->TargetDir = targetDir;
    return addArchiveJob(job, std::move(archiveJob));
}

// The text goes through fromUtf8 because the rows hold umlauts; names must not contain a space,
// since that is the separator.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '));
}

} // namespace

class TestBackupJob : public QObject
{
    Q_OBJECT

private slots:
    // The sort order depends on the default locale, so it is fixed here and not taken from the
    // machine that runs the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void newArchiveJobCopiesDefaults()
    {
        // The values are chosen so that a mix-up shows: AutoPath true must arrive in AutoDate,
        // Trenner false in UseSeparator, "#" in Separator and 2 in DateFormat.
        TSettings settings;
        settings.AutoPath = true;
        settings.Trenner = false;
        settings.TrennZeichen = QStringLiteral("#");
        settings.Format = 2;
        const auto archiveJob = NewArchiveJob(settings);
        settings.Format = 3; // later changes of the settings do not reach it
        QCOMPARE(archiveJob->AutoDate, true);
        QCOMPARE(archiveJob->UseSeparator, false);
        QCOMPARE(archiveJob->Separator, QStringLiteral("#"));
        QCOMPARE(archiveJob->DateFormat, 2);
        QCOMPARE(archiveJob->CreateNew, true);
        QCOMPARE(archiveJob->Verify, false);
        // A new archive job has no last backup: LastDir is empty and LastTime invalid.
        QVERIFY(archiveJob->LastDir.isEmpty());
        QVERIFY(!archiveJob->LastTime.isValid());
    }

    void addFolderSource_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("wildcards");
        QTest::addColumn<QString>("storedPath");
        QTest::addColumn<bool>("allFiles");
        QTest::newRow("all files") << "/home/anna/Daten/"
                                   << ""
                                   << "/home/anna/Daten" << true;
        QTest::newRow("wildcards") << "/home/anna/Daten"
                                   << "*.doc *.xls"
                                   << "/home/anna/Daten" << false;
        // Only the last separator goes: "/a//" is stored as "/a/", not as "/a".
        QTest::newRow("one separator removed") << "/a//"
                                               << ""
                                               << "/a/" << true;
    }
    void addFolderSource()
    {
        QFETCH(QString, path);
        QFETCH(QString, wildcards);
        QFETCH(QString, storedPath);
        QFETCH(bool, allFiles);
        TBackupJob job;
        TArchiveJob *archiveJob =
            addArchiveJob(job, QStringLiteral("a.zip"), QStringLiteral("/b/"));
        // The returned pointer refers to the object that the Folders list owns, which the
        // comparison with front().get() confirms. AllFiles is not passed in but follows from the
        // wildcards: empty text gives true, "*.doc *.xls" gives false.
        const TSourceFolder *source = AddFolderSource(job, *archiveJob, path, wildcards);
        QVERIFY(job.Modified);
        QCOMPARE(archiveJob->Folders.size(), size_t(1));
        QCOMPARE(archiveJob->Folders.front().get(), source);
        QCOMPARE(source->Kind, FolderSourceKind);
        QCOMPARE(source->Path, storedPath);
        QCOMPARE(source->Wildcards, wildcards);
        QCOMPARE(source->AllFiles, allFiles);
        QCOMPARE(source->Recursive, false);
        QCOMPARE(source->IconIndex, -1);
    }

    void archiveJobsStaySorted_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("sorted");
        QTest::addColumn<QLocale>("locale");
        const QLocale german(QLocale::German, QLocale::Germany);
        QTest::newRow("letter case between names")
            << words("b.zip A.zip c.zip") << words("A.zip b.zip c.zip") << german;
        // Names equal but for case get a fixed order, lower case first, whatever the order of
        // adding: "B a A b" becomes "a A b B".
        QTest::newRow("case only between equal names")
            << words("B.zip a.zip A.zip b.zip") << words("a.zip A.zip b.zip B.zip") << german;
        // Ü sorts like U, so the second letter decides: "Üb" comes before "Uh". By code points Ü
        // would end up after Z.
        QTest::newRow("umlaut in dictionary order")
            << words("Zeit.zip Übersicht.zip Uhr.zip") << words("Übersicht.zip Uhr.zip Zeit.zip")
            << german;
        // cron and "env -i" run under the C locale, which has no collation of its own.
        QTest::newRow("C locale sorts as German")
            << words("Beta.zip Zeta.zip alpha.zip Übung.zip")
            << words("alpha.zip Beta.zip Übung.zip Zeta.zip") << QLocale::c();
        // Swedish treats Ö as a letter of its own after Z, so the German order must not be forced
        // on a locale that has its own.
        QTest::newRow("Swedish keeps its own order")
            << words("Zeta.zip Övning.zip alpha.zip") << words("alpha.zip Zeta.zip Övning.zip")
            << QLocale(QLocale::Swedish, QLocale::Sweden);
    }
    void archiveJobsStaySorted()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, sorted);
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        // QCOMPARE leaves the function on failure, so only a scope guard makes sure that the next
        // row and the later tests get German again.
        const auto restoreGerman =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); });
        TBackupJob job;
        for (const QString &name : added)
            addArchiveJob(job, name, QStringLiteral("/b/"));
        QCOMPARE(zipNames(job), sorted);

        // Sorting after a load gives the same order.
        std::reverse(job.ArchiveJobs.begin(), job.ArchiveJobs.end());
        sortArchiveJobs(job);
        QCOMPARE(zipNames(job), sorted);
    }

    void findArchiveJobComparesExactly()
    {
        // After sorting, the list is daten.zip (0), Daten.zip (1), x.zip (2), so the expected
        // indexes are places in the sorted list, not in the order of adding.
        TBackupJob job;
        addArchiveJob(job, QStringLiteral("Daten.zip"), QStringLiteral("/backup/"));
        addArchiveJob(job, QStringLiteral("daten.zip"), QStringLiteral("/backup"));
        addArchiveJob(job, QStringLiteral("x.zip"), QStringLiteral("/backup/"));
        // Folder and name must both match to the letter: Daten.zip differs in case, and daten.zip
        // is stored with "/backup" without the final separator, so the result is -1.
        QCOMPARE(FindArchiveJob(job, QStringLiteral("/backup/"), QStringLiteral("daten.zip")), -1);
        QCOMPARE(FindArchiveJob(job, QStringLiteral("/backup/"), QStringLiteral("x.zip")), 2);
        QCOMPARE(FindArchiveJob(job, QStringLiteral("/backup"), QStringLiteral("daten.zip")), 0);
    }

    void removeSourceOnlyFromItsOwnList()
    {
        TBackupJob job;
        TArchiveJob *first = addArchiveJob(job, QStringLiteral("a.zip"), QStringLiteral("/b/"));
        TArchiveJob *second = addArchiveJob(job, QStringLiteral("b.zip"), QStringLiteral("/b/"));
        const TSourceFolder *folder = AddFolderSource(job, *first, QStringLiteral("/x"), {});
        first->Files.push_back(NewSourceFile());
        const TSourceFile *file = first->Files.back().get();

        // Sources are identified by their address within the given archive job. A list that does
        // not hold the pointer stays as it is, and a null archive job is accepted and changes
        // nothing.
        RemoveFolderSource(second, folder);
        RemoveFileSource(second, file);
        RemoveFolderSource(nullptr, folder);
        QCOMPARE(first->Folders.size(), size_t(1));
        QCOMPARE(first->Files.size(), size_t(1));

        // The lists own their sources, so folder and file must not be dereferenced after these two
        // calls.
        RemoveFolderSource(first, folder);
        RemoveFileSource(first, file);
        QVERIFY(first->Folders.empty());
        QVERIFY(first->Files.empty());
    }

    void resetJobEmptiesAndUnnames()
    {
        TBackupJob job;
        // A fresh job already carries the placeholder name; ResetJob must bring back this same
        // state.
        QCOMPARE(job.FileName, QStringLiteral("<Ohne Namen>"));
        addArchiveJob(job, QStringLiteral("a.zip"), QStringLiteral("/b/"));
        // The fields are moved away from their initial values first, otherwise the checks after
        // ResetJob would prove nothing.
        job.FileName = QStringLiteral("x.pwk");
        job.Unnamed = false;
        job.Remark = QStringLiteral("r");
        job.Modified = true;
        ResetJob(job);
        QVERIFY(job.ArchiveJobs.empty());
        QCOMPARE(job.FileName, QStringLiteral("<Ohne Namen>"));
        QVERIFY(job.Unnamed);
        QVERIFY(job.Remark.isEmpty());
        QVERIFY(!job.Modified);
    }

    void contentsZipPathPrefersLastBackup()
    {
        // With AutoDate on and LastDir set, the result is LastDir plus ZipName. TargetDir names a
        // different folder, so taking it by mistake would show in the comparison.
        TArchiveJob archiveJob;
        archiveJob.ZipName = QStringLiteral("Daten.zip");
        archiveJob.TargetDir = QStringLiteral("/nonexistent-target/");
        archiveJob.AutoDate = true;
        archiveJob.LastDir = QStringLiteral("/media/e/Sich_240131/");
        QCOMPARE(ContentsZipPath(archiveJob), QStringLiteral("/media/e/Sich_240131/Daten.zip"));
    }
};

// Supplies a main function without a GUI application. The moc file has to be included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBackupJob)
#include "tst_backupjob.moc"
