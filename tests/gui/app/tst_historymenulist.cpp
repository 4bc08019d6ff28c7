#include "common/TempSettings.h"
#include "common/TestFiles.h"
#include "core/settings/Registry.h"
#include "gui/app/THistoryMenuList.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString HistoryValue = u"History"_s;

// "&Datei" as far as the list cares: a save entry, the base separator, a separator, "Beenden".
struct FileMenu
{
    QMenu menu;
    QAction *saveAs = menu.addAction(u"Speichern &unter ..."_s);
    QAction *base = menu.addSeparator();
    QAction *closing = menu.addSeparator();
    QAction *quit = menu.addAction(u"&Beenden"_s);
};

} // namespace

class TestHistoryMenuList : public QObject
{
    Q_OBJECT

private slots:
    void orderAndPruning_data()
    {
        // Names are files in a temporary folder; those in "missing" are not created.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("written");
        const QStringList abcde{u"A.pwk"_s, u"B.pwk"_s, u"C.pwk"_s, u"D.pwk"_s, u"E.pwk"_s};
        QTest::newRow("five stored, four listed")
            << abcde << QStringList() << QStringList() << abcde.first(4) << false;
        QTest::newRow("missing file dropped at start and from the store")
            << QStringList{u"A.pwk"_s, u"gone.pwk"_s, u"B.pwk"_s} << QStringList{u"gone.pwk"_s}
            << QStringList{u"C.pwk"_s} << QStringList{u"C.pwk"_s, u"A.pwk"_s, u"B.pwk"_s} << true;
        QTest::newRow("reopened file moves to the top")
            << abcde.first(3) << QStringList() << QStringList{u"B.pwk"_s}
            << QStringList{u"B.pwk"_s, u"A.pwk"_s, u"C.pwk"_s} << true;
        QTest::newRow("fifth file drops the oldest")
            << abcde.first(4) << QStringList() << QStringList{u"E.pwk"_s}
            << QStringList{u"E.pwk"_s, u"A.pwk"_s, u"B.pwk"_s, u"C.pwk"_s} << true;
        QTest::newRow("other letter case keeps the stored one")
            << QStringList{u"A.pwk"_s, u"Jobs.pwk"_s} << QStringList() << QStringList{u"jOBS.PWK"_s}
            << QStringList{u"Jobs.pwk"_s, u"A.pwk"_s} << true;
        QTest::newRow("newest again writes nothing")
            << abcde.first(2) << QStringList() << QStringList{u"A.pwk"_s}
            << QStringList{u"A.pwk"_s, u"B.pwk"_s} << false;
        QTest::newRow("nothing stored, first file")
            << QStringList() << QStringList() << QStringList{u"A.pwk"_s} << QStringList{u"A.pwk"_s}
            << true;
    }
    void orderAndPruning()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, missing);
        QFETCH(QStringList, added);
        QFETCH(QStringList, listed);
        QFETCH(bool, written);
        TempSettings settings;
        QTemporaryDir dir;
        const auto pathsOf = [&dir](const QStringList &names) {
            QStringList paths;
            for (const QString &name : names)
                paths.append(dir.filePath(name));
            return paths;
        };
        for (const QString &name : stored + added) {
            if (!missing.contains(name))
                TestFiles::writeFile(dir.filePath(name), "job");
        }
        // Lone line feeds: a write of the list would turn them into CR LF.
        const QString storedText = pathsOf(stored).join(u'\n');
        RegWriteString(StatusKey, HistoryValue, storedText);

        FileMenu file;
        THistoryMenuList list(file.base, 4, true);
        for (const QString &path : pathsOf(added))
            list.Add(path);

        const QStringList expected = pathsOf(listed);
        QCOMPARE(list.paths(), expected);
        QList<QAction *> menuOrder{file.saveAs, file.base};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QAction *entry = list.entries().at(i);
            QVERIFY2(entry->text().startsWith(u"&%1 "_s.arg(i + 1)), qPrintable(entry->text()));
            QCOMPARE(list.PathOf(entry), expected.at(i));
            menuOrder.append(entry);
        }
        menuOrder << file.closing << file.quit;
        QCOMPARE(file.menu.actions(), menuOrder);
        QCOMPARE(file.base->isVisible(), !expected.isEmpty());
        QCOMPARE(RegReadString(StatusKey, HistoryValue, QString()),
                 written ? expected.join(u"\r\n"_s) + u"\r\n"_s : storedText);
    }

    void moveToTopAndForeignEntries()
    {
        TempSettings settings;
        QTemporaryDir dir;
        for (const char *name : {"a.pwk", "b.pwk", "c.pwk"})
            TestFiles::writeFile(dir.filePath(QString::fromLatin1(name)), "job");
        FileMenu file;
        THistoryMenuList list(file.base, 4, true);
        for (const char *name : {"a.pwk", "b.pwk", "c.pwk"})
            list.Add(dir.filePath(QString::fromLatin1(name)));
        QAction *oldest = list.entries().last();
        QCOMPARE(list.PathOf(oldest), dir.filePath(u"a.pwk"_s));
        QVERIFY(list.PathOf(file.base).isEmpty());
        QVERIFY(list.PathOf(file.quit).isEmpty());

        list.MoveToTop(file.quit); // not one of the list's: nothing happens
        QCOMPARE(list.entries().last(), oldest);
        list.MoveToTop(oldest);
        QCOMPARE(list.entries().first(), oldest);
        QVERIFY(oldest->text().startsWith(u"&1 "_s));
        QCOMPARE(RegReadString(StatusKey, HistoryValue, QString()),
                 list.paths().join(u"\r\n"_s) + u"\r\n"_s);
    }

    void longPathShortenedInTheMiddle()
    {
        TempSettings settings;
        FileMenu file;
        THistoryMenuList list(file.base, 4, true);
        const QString path = u"/home/anna/"_s + QString(60, u'x') + u"/Sicherung & Co.pwk"_s;
        list.Add(path);
        const QString caption = list.entries().first()->text();
        QVERIFY2(caption.startsWith(u"&1 /home/"_s), qPrintable(caption));
        QVERIFY2(caption.endsWith(u"g && Co.pwk"_s), qPrintable(caption));
        QVERIFY(caption.contains(u'…'));
        const QFontMetrics metrics(file.base->font());
        QVERIFY(metrics.horizontalAdvance(QString(caption).replace(u"&&"_s, u"&"_s).mid(1)) <=
                THistoryMenuList::MaxCaptionWidth);
    }

    void destroyingRemovesEntriesAndHidesBase()
    {
        TempSettings settings;
        FileMenu file;
        {
            THistoryMenuList list(file.base, 4, true);
            list.Add(u"/x/a.pwk"_s);
            QCOMPARE(file.menu.actions().size(), 5);
        }
        QCOMPARE(file.menu.actions(),
                 (QList<QAction *>{file.saveAs, file.base, file.closing, file.quit}));
        QVERIFY(!file.base->isVisible());
        QCOMPARE(RegReadString(StatusKey, HistoryValue, QString()), u"/x/a.pwk\r\n"_s);
    }
};

QTEST_MAIN(TestHistoryMenuList)
#include "tst_historymenulist.moc"
