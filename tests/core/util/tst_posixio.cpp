#include "core/util/FileDescriptor.h"
#include "core/util/PosixIo.h"
#include "core/util/ReadAheadFile.h"

#include <QRandomGenerator>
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

    // Reads through a window give the file's bytes wherever they fall: inside the window, across
    // its end, behind it, larger than a quarter of it, and past the end of the file. The reads
    // are drawn from a fixed seed, the file's bytes are the oracle.
    void readAheadGivesTheFilesBytes()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("f")));
        FileDescriptor file(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY(file.isValid());
        QRandomGenerator random(20261216);
        QByteArray content(300000, Qt::Uninitialized);
        for (char &byte : content)
            byte = char(random.bounded(256));
        QVERIFY(writeFullyAt(file.get(), content.constData(), content.size(), 0));

        constexpr qint64 Window = 64 * 1024;
        ReadAheadFile reader(file.get(), Window);
        qint64 offset = 0;
        for (int i = 0; i < 2000; ++i) {
            // Mostly onwards in small steps, as entries follow each other; now and then a jump
            // back or a piece larger than the window reads directly.
            const int kind = random.bounded(20);
            const qint64 length =
                kind == 0 ? random.bounded(Window / 4, 2 * Window) : random.bounded(0, 2000);
            if (kind == 1)
                offset = random.bounded(content.size());
            QByteArray piece(length, '\0');
            const bool inFile = offset + length <= content.size();
            QCOMPARE(reader.readAt(quint64(offset), piece.data(), length), inFile);
            if (inFile)
                QCOMPARE(piece, content.sliced(offset, length));
            offset = inFile ? offset + length : 0;
        }
    }
};

QTEST_GUILESS_MAIN(PosixIoTest)
#include "tst_posixio.moc"
