// The history of runs: records that come back as they were written, two processes writing at
// once, the caps, and damaged files that are skipped with a message.
#include "common/TestFiles.h"
#include "core/engine/ProtocolList.h"
#include "core/history/RunHistory.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// When this variable names a folder, the test program is a second writer: it adds that many
// records there and ends, so that two processes can write at once.
const char WriterFolderVariable[] = "PACKWART_TEST_HISTORY_WRITER";
// Used by the writing process in main() and by the test that counts the result, so both sides
// agree: two writers make 80 records.
constexpr int RecordsPerWriter = 40;

// The stored name is the source path without its first character, so "/daten/x.txt" is stored as
// "daten/x.txt". The list takes ownership of the entry.
void addEntry(ProtocolList &protocol, const QString &source, const QString &zip, quint8 action,
              quint8 verified, const QString &problem = {})
{
    auto entry = std::make_unique<TProtocolEntry>();
    entry->SourceFile = source;
    entry->ZipFile = zip;
    entry->storedName = source.mid(1);
    entry->Action = action;
    entry->Verified = verified;
    entry->Problem = problem;
    protocol.insert(std::move(entry));
}

// The id is left empty, because RunHistory::add fills it in when the record is written. The run is
// given a length of five seconds.
RunRecord recordFor(const QString &job, int exitCode, const QDateTime &started)
{
    RunRecord record;
    record.started = started;
    record.ended = started.addSecs(5);
    record.jobFile = job;
    record.host = QStringLiteral("rechner");
    record.exitCode = exitCode;
    return record;
}

// Writes a record with an empty protocol and returns the id that add() put into it.
QString addPlain(RunHistory &history, const QDateTime &started, int exitCode = 0)
{
    ProtocolList empty;
    RunRecord record = recordFor(QStringLiteral("/home/anna/Sicherung.pwk"), exitCode, started);
    QString error;
    // QVERIFY cannot be used in a function that returns a value, and this one also runs in the
    // writer process, outside any test. qFatal ends the program there, so the parent sees a failed
    // writer.
    if (!history.add(record, empty, &error))
        qFatal("record not written: %s", qPrintable(error));
    return record.id;
}

// Keeps the order of the records, so comparing ids also checks the sorting.
QStringList idsOf(const QList<RunRecord> &records)
{
    QStringList ids;
    for (const RunRecord &record : records)
        ids.append(record.id);
    return ids;
}

} // namespace

class TestRunHistory : public QObject
{
    Q_OBJECT

private slots:
    void protocolOfManyPiecesComesBackWhole()
    {
        // More than one piece of the record file is written at once: the lines on both sides of
        // every piece's end must come back.
        QTemporaryDir dir;
        RunHistory history(dir.path());
        ProtocolList protocol;
        std::vector<std::unique_ptr<TProtocolEntry>> entries;
        // The long folder name makes the file big with few rows: 158 characters of folder and 14
        // of file name give 172 per path, and 20000 rows give 3,440,000 bytes for the source paths
        // alone.
        const QString folder = QStringLiteral("/daten/%1/").arg(QString(150, QLatin1Char('o')));
        for (int i = 0; i < 20000; ++i) {
            auto entry = std::make_unique<TProtocolEntry>();
            // Padding to five digits gives names of equal length, such as datei00007.txt, so their
            // alphabetical order is also their numerical order.
            entry->SourceFile =
                folder + QStringLiteral("datei%1.txt").arg(i, 5, 10, QLatin1Char('0'));
            entry->ZipFile = QStringLiteral("/ziel/Eins.zip");
            entry->storedName = entry->SourceFile.mid(1);
            entry->Action = paAdded;
            entry->Verified = vcOk;
            entries.push_back(std::move(entry));
        }
        protocol.insertAll(std::move(entries));
        RunRecord record = recordFor(QStringLiteral("/home/anna/Sicherung.pwk"), 0,
                                     QDateTime(QDate(2026, 12, 14), QTime(1, 30, 5)));
        // Must come after the protocol is filled and before add(), since it takes the record's
        // summary and archive figures from the protocol as it is at this moment.
        record.takeProtocol(protocol);
        QString error;
        QVERIFY2(history.add(record, protocol, &error), qPrintable(error));
        const QFileInfoList written =
            QDir(dir.path()).entryInfoList({QStringLiteral("*.pwrun")}, QDir::Files);
        QCOMPARE(written.size(), 1);
        // Guards the purpose of the test: a file below 3 MiB (3,145,728 bytes) might no longer
        // reach over several pieces.
        QVERIFY(written.first().size() > 3 * 1024 * 1024);
        ProtocolList loaded;
        QVERIFY(history.loadProtocol(record.id, loaded));
        QCOMPARE(loaded.count(), protocol.count());
        for (qsizetype row = 0; row < protocol.count(); ++row)
            QCOMPARE(loaded.at(row)->SourceFile, protocol.at(row)->SourceFile);
    }
    void recordComesBackWithItsProtocol()
    {
        QTemporaryDir dir;
        RunHistory history(dir.path());
        ProtocolList protocol;
        // Names with the characters that separate fields and lines.
        const QString odd = QStringLiteral("/daten/a\tb\\c\nd.txt");
        // Three entries in two archives: Eins.zip gets one stored file and one problem, Zwei.zip
        // one stored file. The archive figures checked below follow from this.
        addEntry(protocol, odd, QStringLiteral("/ziel/Eins.zip"), paAdded, vcOk);
        addEntry(protocol, QStringLiteral("/daten/weg.txt"), QStringLiteral("/ziel/Eins.zip"),
                 paNone, vcNotFound, QStringLiteral("Quelle nicht gefunden"));
        addEntry(protocol, QStringLiteral("/daten/x.txt"), QStringLiteral("/ziel/Zwei.zip"),
                 paUpdated, vcNotVerified);
        // The counters are set by hand to match the entries, two packed and one problem, and come
        // back in the summary text as well as in the loaded protocol.
        protocol.PackedFiles = 2;
        protocol.Problems = 1;
        protocol.ProblemFlag = true;

        const QDateTime started(QDate(2026, 12, 14), QTime(1, 30, 5));
        RunRecord record = recordFor(QStringLiteral("/home/anna/Sicherung.pwk"), 1, started);
        // The flag and the exit code of 1 differ from what addPlain writes, so that they are seen
        // to come from the file. The message holds a line break and must still return as a single
        // message.
        record.unattended = true;
        record.messages = {QStringLiteral("eine Meldung\nüber zwei Zeilen")};
        record.takeProtocol(protocol);
        QString error;
        QVERIFY2(history.add(record, protocol, &error), qPrintable(error));
        // add() has to hand out an id that its own check accepts, because loadProtocol is later
        // called with it.
        QVERIFY(RunHistory::isValidId(record.id));

        QStringList damaged;
        const QList<RunRecord> listed = history.list(&damaged);
        QCOMPARE(damaged, QStringList());
        QCOMPARE(listed.size(), 1);
        const RunRecord &back = listed.first();
        QCOMPARE(back.id, record.id);
        QCOMPARE(back.started, started);
        QCOMPARE(back.jobFile, record.jobFile);
        QCOMPARE(back.exitCode, 1);
        QVERIFY(back.unattended);
        QCOMPARE(back.messages, record.messages);
        QCOMPARE(back.summary, QStringLiteral("Dateien gepackt: 2;  Probleme: 1"));
        QCOMPARE(back.archives.size(), 2);
        QCOMPARE(back.archives[0].path, QStringLiteral("/ziel/Eins.zip"));
        QCOMPARE(back.archives[0].stored, 1);
        // The entry for weg.txt has the action paNone and a problem text, so it counts as a
        // problem and not as stored.
        QCOMPARE(back.archives[0].problems, 1);
        QCOMPARE(back.archives[1].stored, 1);
        // An entry that was not verified is not a problem in itself.
        QCOMPARE(back.archives[1].problems, 0);

        ProtocolList loaded;
        QVERIFY(history.loadProtocol(record.id, loaded));
        QCOMPARE(loaded.count(), protocol.count());
        for (qsizetype row = 0; row < protocol.count(); ++row) {
            QCOMPARE(loaded.at(row)->SourceFile, protocol.at(row)->SourceFile);
            QCOMPARE(loaded.at(row)->ZipFile, protocol.at(row)->ZipFile);
            QCOMPARE(loaded.at(row)->storedName, protocol.at(row)->storedName);
            QCOMPARE(loaded.at(row)->Action, protocol.at(row)->Action);
            QCOMPARE(loaded.at(row)->Verified, protocol.at(row)->Verified);
            QCOMPARE(loaded.at(row)->Problem, protocol.at(row)->Problem);
        }
        // The loaded list started out empty, so these values were set by loadProtocol.
        QCOMPARE(loaded.PackedFiles, 2);
        QCOMPARE(loaded.Problems, 1);
        QVERIFY(loaded.ProblemFlag);
    }

    void newestStartFirstAndPerJob()
    {
        QTemporaryDir dir;
        RunHistory history(dir.path());
        const QDateTime base(QDate(2026, 12, 1), QTime(12, 0));
        // Written out of order: a long run that started first may end last.
        const QString middle = addPlain(history, base.addDays(1));
        const QString oldest = addPlain(history, base);
        ProtocolList empty;
        // Belongs to another job and has the latest start, so it leads the full list but must be
        // missing from the list for one job.
        RunRecord other = recordFor(QStringLiteral("/home/anna/Andere.pwk"), 0, base.addDays(2));
        // A caller that does not want the error text may pass null.
        QVERIFY(history.add(other, empty, nullptr));

        QCOMPARE(idsOf(history.list()), (QStringList{other.id, middle, oldest}));
        // The "/./" checks that a job is found by the file its path names and not by the exact
        // spelling.
        QCOMPARE(idsOf(history.listForJob(QStringLiteral("/home/anna/./Sicherung.pwk"))),
                 (QStringList{middle, oldest}));
    }

    void twoProcessesAtOnceKeepEveryRecord()
    {
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable makes the started copy of the program act as a writer in main() instead of
        // running the tests. It must be in the environment before start().
        env.insert(QString::fromLatin1(WriterFolderVariable), dir.path());
        QProcess first;
        QProcess second;
        // Both writers are started before either is waited for, so that their work can overlap.
        for (QProcess *writer : {&first, &second}) {
            writer->setProcessEnvironment(env);
            writer->start(QCoreApplication::applicationFilePath(), {});
        }
        for (QProcess *writer : {&first, &second}) {
            QVERIFY(writer->waitForFinished(120000));
            QCOMPARE(writer->exitCode(), 0);
        }
        QStringList damaged;
        const QList<RunRecord> records = RunHistory(dir.path()).list(&damaged);
        QCOMPARE(damaged, QStringList());
        // Two records with the same id would share one file name, and the count would fall below
        // 80.
        QCOMPARE(records.size(), 2 * RecordsPerWriter);
        // No temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2 * RecordsPerWriter);
    }

    void capRemovesTheOldestFirst()
    {
        QTemporaryDir dir;
        // The second argument limits the number of records kept.
        RunHistory history(dir.path(), 3);
        const QDateTime base(QDate(2026, 12, 1), QTime(12, 0));
        QStringList ids;
        // Prepending puts the newest first, as list() does. The five runs stand as 4, 3, 2, 1, 0,
        // and the first three, 4, 3 and 2, must survive.
        for (int i = 0; i < 5; ++i)
            ids.prepend(addPlain(history, base.addSecs(i)));
        QCOMPARE(idsOf(history.list()), ids.first(3));
    }

    // Two records stay far below the count limit of 200, so it is the size limit of 10 that
    // removes the older one. The newest stays although it exceeds the limit by itself.
    void sizeCapNeverRemovesTheNewest()
    {
        QTemporaryDir dir;
        // Each record is larger than the cap on its own.
        RunHistory history(dir.path(), 200, 10);
        const QDateTime base(QDate(2026, 12, 1), QTime(12, 0));
        addPlain(history, base);
        const QString newest = addPlain(history, base.addSecs(1));
        QCOMPARE(idsOf(history.list()), QStringList{newest});
    }

    void damagedRecordsAreSkippedWithAMessage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("\x01\x02garbage\n");
        // The text breaks off inside a key, as after a write that did not finish.
        QTest::newRow("cut off header") << QByteArray("{\"format\":\"packwart-run-1\",\"start");
        QTest::newRow("another format") << QByteArray("{\"format\":\"other\"}\n");
        // Valid JSON in the right format, but without the start time by which records are sorted.
        QTest::newRow("no start") << QByteArray(
            "{\"format\":\"packwart-run-1\",\"ended\":\"2026-12-01T12:00:00Z\","
            "\"jobFile\":\"/a.pwk\",\"exitCode\":0}\n");
        QTest::newRow("empty") << QByteArray();
    }

    void damagedRecordsAreSkippedWithAMessage()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        RunHistory history(dir.path());
        // The intact record beside the damaged one shows that a single bad file does not hide the
        // others.
        const QString good = addPlain(history, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        // The id has the shape of a real one, so the file is refused for its content and not for
        // its name.
        const QString badId = QStringLiteral("20261201-120000000-1-abcdef");
        TestFiles::writeFile(dir.filePath(badId + QStringLiteral(".pwrun")), content);

        QStringList damaged;
        QCOMPARE(idsOf(history.list(&damaged)), QStringList{good});
        QCOMPARE(damaged,
                 QStringList{RunHistory::damagedRecordText(badId + QStringLiteral(".pwrun"))});
        ProtocolList protocol;
        // Loading must fail and leave the list empty, instead of handing over a partly filled
        // protocol.
        QVERIFY(!history.loadProtocol(badId, protocol));
        QCOMPARE(protocol.count(), 0);
    }

    void damagedProtocolLinesAreLeftOut()
    {
        QTemporaryDir dir;
        RunHistory history(dir.path());
        const QString id = addPlain(history, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        const QString path = dir.filePath(id + QStringLiteral(".pwrun"));
        QByteArray bytes = TestFiles::readFile(path);
        // The record was written with an empty protocol, so these are its only lines. The first
        // lacks the tab-separated fields, the second has six fields but 9 as action and as verify
        // result, and the third is whole. Just the third may come back.
        bytes += "kaputt\n9\t9\t/a\t/b.zip\ta\t\n1\t5\t/gut.txt\t/b.zip\tgut.txt\t\n";
        TestFiles::writeFile(path, bytes);

        ProtocolList protocol;
        // Damaged lines cost no more than themselves: loading still succeeds, unlike with a
        // damaged header.
        QVERIFY(history.loadProtocol(id, protocol));
        QCOMPARE(protocol.count(), 1);
        QCOMPARE(protocol.at(0)->SourceFile, QStringLiteral("/gut.txt"));
    }

    void onlyOwnIdsNameAFile_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        // An id becomes a file name by appending ".pwrun", so it may hold neither path parts nor
        // the suffix itself.
        QTest::newRow("own") << QStringLiteral("20261214-013005123-4711-0a1b2c") << true;
        QTest::newRow("parent") << QStringLiteral("../20261214-013005123-4711-0a1b2c") << false;
        QTest::newRow("slash") << QStringLiteral("20261214-013005123-47/1-0a1b2c") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("suffix") << QStringLiteral("20261214-013005123-4711-0a1b2c.pwrun") << false;
    }

    void onlyOwnIdsNameAFile()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(RunHistory::isValidId(id), valid);
    }

    void folderFollowsTheStateVariable_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("set") << QByteArray("/var/zustand")
                             << QStringLiteral("/var/zustand/packwart");
        // An empty value in this column stands for a variable that is not set.
        QTest::newRow("unset") << QByteArray() << home + QStringLiteral("/.local/state/packwart");
        // A relative path is ignored, and the folder is the same as with no variable at all.
        QTest::newRow("relative") << QByteArray("zustand")
                                  << home + QStringLiteral("/.local/state/packwart");
    }

    void folderFollowsTheStateVariable()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, expected);
        const QByteArray before = qgetenv("XDG_STATE_HOME");
        if (variable.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", variable);
        const QString folder = RunHistory::defaultFolder();
        // The old value goes back before the comparison, because a failing QCOMPARE leaves the
        // function at once and later tests would see the changed variable.
        qputenv("XDG_STATE_HOME", before);
        QCOMPARE(folder, expected);
    }
};

// Written by hand instead of with a QTEST macro, because the same program is also the second
// writer.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString writerFolder = qEnvironmentVariable(WriterFolderVariable);
    // Has to be decided before the tests start: a writer that ran them would start further writers
    // of its own.
    if (!writerFolder.isEmpty()) {
        RunHistory history(writerFolder);
        for (int i = 0; i < RecordsPerWriter; ++i)
            addPlain(history, QDateTime::currentDateTime());
        // The parent test checks for this exit code.
        return 0;
    }
    TestRunHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runhistory.moc"
