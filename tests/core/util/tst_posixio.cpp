#include "core/util/FileDescriptor.h"
#include "core/util/PosixIo.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

class PosixIoTest : public QObject
{
    Q_OBJECT

private slots:
    // A packet socket hands over one message per read: every read is short.
    void readFullyJoinsShortReads()
    {
        int ends[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        FileDescriptor readEnd(ends[0]);
        FileDescriptor writeEnd(ends[1]);
        for (const char *piece : {"abc", "defg", "h"})
            QVERIFY(writeFully(writeEnd.get(), piece, qstrlen(piece)));
        char buffer[8] = {};
        QCOMPARE(readFully(readEnd.get(), buffer, sizeof buffer), qint64(8));
        QCOMPARE(QByteArray(buffer, 8), QByteArray("abcdefgh"));
    }

    void readFullyAtStopsAtEndOfFile()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("f")));
        FileDescriptor file(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY(file.isValid());
        QVERIFY(writeFullyAt(file.get(), "0123456789", 10, 0));
        QVERIFY(writeFullyAt(file.get(), "xy", 2, 4));
        char buffer[16] = {};
        QCOMPARE(readFullyAt(file.get(), buffer, sizeof buffer, 3), qint64(7));
        QCOMPARE(QByteArray(buffer, 7), QByteArray("3xy6789"));
        QCOMPARE(readFullyAt(file.get(), buffer, 4, 10), qint64(0));
    }

    void failuresSayWhy()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("f")));
        FileDescriptor file(::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY(file.isValid());
        errno = 0;
        QVERIFY(!writeFullyAt(file.get(), "a", 1, 0));
        QCOMPARE(errno, EBADF);
        errno = 0;
        QVERIFY(!writeFully(file.get(), "a", 1));
        QCOMPARE(errno, EBADF);
        char c = 0;
        QCOMPARE(readFullyAt(-1, &c, 1, 0), qint64(-1));
        QCOMPARE(readFully(-1, &c, 1), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(PosixIoTest)
#include "tst_posixio.moc"
