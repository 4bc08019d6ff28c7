/*
 * Replaces real files in temporary folders and checks that the new content arrives whole or the
 * old file stays as it was. Each test makes its own folder, calls FileReplacer::replace() and then
 * compares the result with what is on disk. Where the folder is listed, hidden entries are
 * included, so a helper file left behind would show up after a success as well as after a failure.
 */
#include "common/FileWriteLimit.h"
#include "common/TestFiles.h"
#include "common/ZipWriterTest.h"
#include "core/util/FileReplacer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using TestFiles::readFile;
using TestFiles::writeFile;

class TestFileReplacer : public QObject
{
    Q_OBJECT

private slots:
    void replacesAndKeepsPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"register.bud"_s);
        writeFile(path, "old");
        // Access for the owner alone differs from what a usual umask gives a new file, so the mode
        // check below notices a replacement made with default permissions.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

        const FileReplacer::Result result = FileReplacer::replace(path, "new content");
        QVERIFY2(result.ok(), qPrintable(result.reason));
        QCOMPARE(readFile(path), QByteArray("new content"));
        // The keyword struct is needed because stat is also the name of the function; the empty
        // braces zero the fields.
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask drops the file type bits but keeps setuid, setgid and sticky, so none of these
        // may appear either.
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"register.bud"_s});
    }

    void linkedFileIsReplacedBehindTheLink()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath(u"real.reg"_s);
        const QString link = dir.filePath(u"settings.reg"_s);
        writeFile(real, "old");
        QVERIFY(QFile::link(real, link));
        QVERIFY(FileReplacer::replace(link, "new").ok());
        // A plain rename onto the link's path would turn it into a regular file and leave real.reg
        // with the old bytes.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(real), QByteArray("new"));
    }

    // Below Qt's write buffer (16 KiB) a failing write shows only when the buffer is flushed,
    // which is what QSaveFile::commit() overlooked.
    void fullDiskKeepsOldFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("within one buffer") << 8000;
        QTest::newRow("larger than a buffer") << 100000;
    }

    void fullDiskKeepsOldFile()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"register.bud"_s);
        writeFile(path, "old content");
        FileReplacer::Result result;
        {
            // The limit of 4096 lies below both sizes, 8000 and 100000. The inner block ends its
            // lifetime before the checks.
            const FileWriteLimit limit(4096);
            result = FileReplacer::replace(path, QByteArray(size, 'x'));
        }
        QCOMPARE(result.outcome, FileReplacer::Outcome::WriteFailed);
        QVERIFY(!result.reason.isEmpty());
        QCOMPARE(readFile(path), QByteArray("old content"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"register.bud"_s});
    }

    void targetThatCannotBeCreated_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("folder of that name") << u"folder"_s;
        QTest::newRow("missing folder") << u"missing/file.bud"_s;
    }

    void targetThatCannotBeCreated()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
        const FileReplacer::Result result = FileReplacer::replace(dir.filePath(relative), "x");
        QCOMPARE(result.outcome, FileReplacer::Outcome::CreateFailed);
        QVERIFY(!result.reason.isEmpty());
        // Nothing may be made on the way: no parent folder for missing/file.bud and no helper file
        // beside or inside the existing folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{u"folder"_s});
        QVERIFY(QDir(dir.filePath(u"folder"_s)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileReplacer)
#include "tst_filereplacer.moc"
