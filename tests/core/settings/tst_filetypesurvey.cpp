/*
 * Checks how file extensions are counted in a folder, merged with incoming wildcard patterns into
 * rows, and listed file by file. The scanning tests build real entries in their own temporary
 * folders; in the merge test the scan's counts then pass into the survey, whose rows and result
 * string are compared as text. The survey's row order matters, because boxes are ticked by row
 * index. The scans run synchronously here, and the atomic stop flag is set before the call.
 */
#include "common/TestFiles.h"
#include "core/settings/FileTypeSurvey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Writes each row as pattern, count and x or -, so that one string comparison covers order, counts
// and ticks, as in "*.doc 0 x, *.pdf 1 -".
QString rowsText(const FileTypeSurvey &survey)
{
    QStringList rows;
    for (const FileTypeRow &row : survey.rows())
        rows.append(u"%1 %2 %3"_s.arg(row.pattern).arg(row.count).arg(row.checked ? u"x" : u"-"));
    return rows.join(u", ");
}

// Names may contain folders, such as sub/deep/c.png. None is created here, so writeFile has to
// make missing parents.
void makeFiles(const QString &folder, const QStringList &names)
{
    for (const QString &name : names)
        TestFiles::writeFile(folder + u'/' + name, QByteArray());
}

} // namespace

class TestFileTypeSurvey : public QObject
{
    Q_OBJECT

private slots:
    void merge_data()
    {
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("result");
        // *.TXT is lower-cased and joins the two .txt files found. *.doc keeps its tick with count
        // 0, while *.pdf was only found and starts unticked.
        QTest::newRow("incoming and found merged")
            << u"*.TXT *.doc"_s << QStringList{u"a.txt"_s, u"b.txt"_s, u"c.pdf"_s}
            << u"*.doc 0 x, *.pdf 1 -, *.txt 2 x"_s << u"*.doc *.txt"_s;
        QTest::newRow("pattern that is no extension pattern")
            << u"daten*.*\r\n*.pdf"_s << QStringList{u"c.PDF"_s, u"ohne"_s}
            << u"*.pdf 1 x, daten*.* 0 x"_s << u"*.pdf daten*.*"_s;
        // Only the last extension counts, so a.tar.GZ gives *.gz, and a name whose sole dot comes
        // first is all extension.
        QTest::newRow("nothing incoming, nothing checked")
            << QString() << QStringList{u"a.tar.GZ"_s, u".bashrc"_s} << u"*.bashrc 1 -, *.gz 1 -"_s
            << QString();
        QTest::newRow("only A to Z lower-cased")
            << u"*.ÄBC"_s << QStringList{u"x.ÄBC"_s} << u"*.Äbc 1 x"_s << u"*.Äbc"_s;
    }
    void merge()
    {
        QFETCH(QString, incoming);
        QFETCH(QStringList, files);
        QFETCH(QString, rows);
        QFETCH(QString, result);
        QTemporaryDir dir;
        makeFiles(dir.path(), files);
        const std::atomic<bool> stop{false};
        const FileTypeScanResult scan = scanFileTypes(dir.path(), false, stop);
        QVERIFY(scan.complete);
        QCOMPARE(scan.files, qint64(files.size()));
        FileTypeSurvey survey;
        survey.load(splitIncomingWildcards(incoming), scan.counts);
        QCOMPARE(rowsText(survey), rows);
        QCOMPARE(survey.result(), result);
    }

    void allPresentTypes()
    {
        FileTypeSurvey survey;
        survey.load({u"*.txt"_s, u"*.doc"_s}, {{u".txt"_s, 2}, {u".pdf"_s, 1}});
        // Ticks depend on presence alone afterwards: *.doc came in ticked but has no files, so it
        // drops out.
        survey.checkAllPresent();
        QCOMPARE(survey.result(), u"*.pdf *.txt"_s);
        // Rows are sorted by pattern, so 0 is *.doc, 1 is *.pdf and 2 is *.txt.
        survey.setChecked(1, false);
        survey.setChecked(2, false);
        QVERIFY(survey.result().isEmpty());
    }

    // Hidden files count, hidden folders are not entered, links to folders never followed,
    // FIFOs and sockets skipped without being opened, unreadable folders counted.
    void recursiveScanOfOddEntries()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        makeFiles(root, {u"a.txt"_s, u".h.txt"_s, u"sub/b.TXT"_s, u"sub/deep/c.png"_s,
                         u".versteckt/d.txt"_s});
        QVERIFY(QFile::link(root + u"/sub"_s, root + u"/sub/schleife"_s));
        QVERIFY(QFile::link(root + u"/a.txt"_s, root + u"/verweis.txt"_s));
        QVERIFY(QFile::link(root + u"/fehlt"_s, root + u"/kaputt.txt"_s));
        QCOMPARE(mkfifo(QFile::encodeName(root + u"/rohr.txt"_s).constData(), 0600), 0);
        const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(root + u"/s.txt"_s);
        // The strict comparison leaves room for a closing zero byte, which the zeroed address
        // already holds after the copied path.
        QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
        memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        QCOMPARE(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);

        const std::atomic<bool> stop{false};
        const FileTypeScanResult flat = scanFileTypes(root, false, stop);
        // a.txt, .h.txt and the link verweis.txt make three. The broken link, FIFO and socket also
        // end in .txt but add nothing.
        QCOMPARE(flat.counts, (QHash<QString, int>{{u".txt"_s, 3}}));
        const FileTypeScanResult deep = scanFileTypes(root, true, stop);
        close(sock);
        // sub/b.TXT adds the fourth; d.txt in the hidden folder does not count.
        QCOMPARE(deep.counts, (QHash<QString, int>{{u".txt"_s, 4}, {u".png"_s, 1}}));
        // FIFO, socket, broken link, link to a folder
        QCOMPARE(deep.skippedEntries, qint64(4));
        QVERIFY(deep.complete);
    }

    void stoppedScanSaysSo()
    {
        QTemporaryDir dir;
        makeFiles(dir.path(), {u"a.txt"_s});
        const std::atomic<bool> stop{true};
        QVERIFY(!scanFileTypes(dir.path(), true, stop).complete);
    }

    void progressReportsEveryPart()
    {
        QTemporaryDir dir;
        makeFiles(dir.path(), {u"a.txt"_s, u"x/b.txt"_s, u"y/c.txt"_s});
        QList<int> done;
        const std::atomic<bool> stop{false};
        (void)scanFileTypes(dir.path(), true, stop, [&](int partsDone, int partsTotal, qint64) {
            QCOMPARE(partsTotal, 3);
            done.append(partsDone);
        });
        QCOMPARE(done, (QList<int>{1, 2, 3}));
    }

    void filesOfType()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        TestFiles::writeFile(root + u"/Brief.doc"_s, QByteArray(1536, 'x'));
        makeFiles(root, {u"Alt/2009/anlage.DOC"_s, u".alt/c.doc"_s, u"x.txt"_s});
        QVERIFY(QDir(root).mkdir(u"ordner.doc"_s));
        const auto flat = listFilesOfType(root, u"*.doc"_s, false);
        QCOMPARE(flat.size(), size_t(1));
        QCOMPARE(surveyFileLabel(flat.front()), u"Brief.doc"_s);
        QCOMPARE(flat.front().size, qint64(1536));
        const auto deep = listFilesOfType(root, u"*.doc"_s, true);
        QStringList labels;
        for (const SurveyFile &file : deep)
            labels.append(surveyFileLabel(file));
        // The order ignores case, since a plain comparison would put B before a. Only the file
        // below the root carries its folder in the label.
        QCOMPARE(labels, (QStringList{u"anlage.DOC  [../Alt/2009]"_s, u"Brief.doc"_s}));
        // "*.*" matches every name, also one without a dot.
        makeFiles(root, {u"ohne"_s});
        // Brief.doc, x.txt and ohne; the folder ordner.doc is left out.
        QCOMPARE(listFilesOfType(root, u"*.*"_s, false).size(), size_t(3));
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // 1536 / 1024 is 1.5 and goes up to 2, while 2560 / 1024 is 2.5 and goes down to 2, so
        // halves round to the even neighbour.
        QTest::newRow("half rounds to even 2") << qint64(1536) << u"2 KB"_s;
        QTest::newRow("half rounds to even 2, from above") << qint64(2560) << u"2 KB"_s;
        QTest::newRow("below half") << qint64(100) << u"0 KB"_s;
        QTest::newRow("above half") << qint64(1537 + 1024) << u"3 KB"_s;
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(surveyFileSizeText(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestFileTypeSurvey)
#include "tst_filetypesurvey.moc"
