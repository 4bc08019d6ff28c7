#include "common/TestFiles.h"
#include "common/ZipWriterTest.h"
#include "core/zip/ZipWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace TestFiles;
using namespace ZipWriterTest;

// Entries of 4 GiB and more, from sparse files. SLOW: about a minute and a half on the CI
// machine, because libzip reads and deflates every byte and "unzip -t" inflates them again.
class TestZipWriterLarge : public QObject
{
    Q_OBJECT

private slots:
    void entriesAtAndBeyondTheZip64Limit();
};

void TestZipWriterLarge::entriesAtAndBeyondTheZip64Limit()
{
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QVERIFY(QDir().mkpath(src));
    // Exactly 0xFFFFFFFF bytes is the size libzip 1.7 gets wrong on its own; one beyond 4 GiB
    // needs zip64 sizes.
    const QList<QPair<QString, qint64>> files = {{u"at-limit.bin"_s, 0xFFFFFFFFLL},
                                                 {u"beyond.bin"_s, 0x100000001LL}};
    for (const auto &[name, size] : files) {
        QFile file(src + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size - 1));
        QVERIFY(file.seek(size - 1));
        QVERIFY(file.write("!", 1) == 1);
    }
    writeFile(src + u"/small.txt"_s, "small");
    const QString zipPath = temp.filePath(u"big.zip"_s);

    QElapsedTimer timer;
    timer.start();
    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, ZipOptions{}).ok());
    writerFeed.archive({u"*.*"_s}, src);
    const ZipResult result = writer.commit();
    QVERIFY2(result.ok(), qPrintable(result.message));
    qInfo("written in %lld s", timer.elapsed() / 1000);
    QCOMPARE(observer.stored, (QStringList{u"at-limit.bin"_s, u"beyond.bin"_s, u"small.txt"_s}));

    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(listing.names, (QStringList{u"at-limit.bin"_s, u"beyond.bin"_s, u"small.txt"_s}));
    QCOMPARE(listing.sizes, (QList<qint64>{0xFFFFFFFFLL, 0x100000001LL, 5}));
    qInfo("checked in %lld s", timer.elapsed() / 1000);

    // libzip itself must open the archive again, as the contents view and an update do.
    RecordingObserver update;
    ZipWriter updater(update);
    ZipWriterTest::NameListFeeder updaterFeed(updater, update);
    QVERIFY(updater
                .open(zipPath,
                      [] {
                          ZipOptions options;
                          options.update = true;
                          return options;
                      }())
                .ok());
    writeFile(src + u"/later.txt"_s, "later");
    updaterFeed.archive({u"later.txt"_s}, src);
    QVERIFY(updater.commit().ok());
    QCOMPARE(update.stored, QStringList{u"later.txt"_s});
    QCOMPARE(pythonExtract(zipPath, u"later.txt"_s), QByteArray("later"));
}

QTEST_GUILESS_MAIN(TestZipWriterLarge)
#include "tst_zipwriter_large.moc"
