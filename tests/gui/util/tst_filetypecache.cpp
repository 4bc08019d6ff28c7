#include "gui/util/FileTypeCache.h"

#include <QTest>

namespace {

// A type registration that knows .txt and .exe and counts how often it is asked.
struct FakeRegistrations
{
    QStringList asked;

    // The spelling is recorded before it is lowered, so a test sees exactly what the cache passed
    // on. The lookup itself ignores case, as ".TXT" and ".txt" both find the text entry.
    std::optional<FileTypeRegistration> operator()(const QString &extension)
    {
        asked.append(extension);
        const QString lower = extension.toLower();
        if (lower == u".txt"_qs)
            return FileTypeRegistration{u"Textdatei"_qs, {u"text-x-generic"_qs}};
        // This description differs from the "Anwendung" that the .exe test expects, so a cache
        // that used this answer would fail on the text as well as on the count.
        if (lower == u".exe"_qs)
            return FileTypeRegistration{u"Programm"_qs, {u"text-x-generic"_qs}};
        return std::nullopt;
    }
};

} // namespace

class TestFileTypeCache : public QObject
{
    Q_OBJECT

private slots:
    void foundTypeIsCachedUnderFirstSpelling()
    {
        FakeRegistrations registrations;
        // std::ref makes the cache call this very object. With a plain copy the queries would be
        // recorded in the copy and the asked list here would stay empty.
        FileTypeCache cache(std::ref(registrations));
        QString first;
        QString second;
        const int icon = cache.GetFileType(u".txt"_qs, first);
        QCOMPARE(cache.GetFileType(u".TXT"_qs, second), icon);
        QCOMPARE(second, u"Textdatei"_qs);
        QCOMPARE(first, second);
        // Two lookups in different case led to one query, and it carried the first spelling. The
        // second answer therefore came from the cache.
        QCOMPARE(registrations.asked, QStringList{u".txt"_qs});
        QCOMPARE(cache.GetFileTypeIcon(u".Txt"_qs), icon);
        QCOMPARE(registrations.asked.size(), 1);
        QVERIFY(cache.find(u".TXT"_qs));
        QCOMPARE(cache.find(u".TXT"_qs)->Ext, u".txt"_qs);
        QVERIFY(icon != cache.GenericFileIcon());
    }

    // The expected text is "Datei " plus the extension in capitals without its dot, so ".Xy1"
    // gives "Datei XY1". An empty extension leaves just "Datei " with its trailing blank.
    void unknownType_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("description");
        QTest::newRow("unregistered") << u".xyz"_qs << u"Datei XYZ"_qs;
        QTest::newRow("mixed case") << u".Xy1"_qs << u"Datei XY1"_qs;
        QTest::newRow("umlaut") << u".äb"_qs << u"Datei ÄB"_qs;
        QTest::newRow("empty extension") << QString() << u"Datei "_qs;
    }

    void unknownType()
    {
        QFETCH(QString, extension);
        QFETCH(QString, description);
        FakeRegistrations registrations;
        FileTypeCache cache(std::ref(registrations));
        // The count is taken as a baseline rather than assumed to be zero, so the test holds even
        // if a new cache already has entries.
        const qsizetype cached = cache.cachedTypeCount();
        QString text;
        QCOMPARE(cache.GetFileType(extension, text), cache.GenericFileIcon());
        QCOMPARE(text, description);
        QCOMPARE(cache.GetFileTypeIcon(extension), cache.GenericFileIcon());
        // never cached: every query asks the system again
        QCOMPARE(registrations.asked, QStringList({extension, extension}));
        QCOMPARE(cache.cachedTypeCount(), cached);
        QVERIFY(!cache.find(extension));
    }

    void exeIsAlwaysAnApplication_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("lower") << u".exe"_qs;
        QTest::newRow("upper") << u".EXE"_qs;
    }

    void exeIsAlwaysAnApplication()
    {
        QFETCH(QString, extension);
        FakeRegistrations registrations;
        FileTypeCache cache(std::ref(registrations));
        QString description;
        QCOMPARE(cache.GetFileType(extension, description), cache.ApplicationIcon());
        QCOMPARE(description, u"Anwendung"_qs);
        // The extension is answered without a query, in either case, so a registered type cannot
        // replace the application icon or its description.
        QVERIFY(registrations.asked.isEmpty());
    }

    void iconListsGrowTogether()
    {
        FakeRegistrations registrations;
        FileTypeCache cache(std::ref(registrations));
        const QList<int> generic{cache.GenericFileIcon(), cache.ApplicationIcon(),
                                 cache.ReplaceIcon()};
        // Putting the three indices into a set drops duplicates, so a size of 3 proves that they
        // differ from each other.
        QCOMPARE(QSet<int>(generic.cbegin(), generic.cend()).size(), 3);
        const qsizetype before = cache.SmallIcons().size();
        QCOMPARE(cache.LargeIcons().size(), before);
        const int index = cache.GetFileTypeIcon(u".txt"_qs);
        // A new icon goes to the end of the list, so its index equals the old size. With 3 icons
        // before, .txt gets index 3 and both lists grow to 4, while .xyz reuses the generic icon
        // and adds nothing.
        QCOMPARE(index, int(before));
        QCOMPARE(cache.GetFileTypeIcon(u".xyz"_qs), cache.GenericFileIcon());
        QCOMPARE(cache.SmallIcons().size(), before + 1);
        QCOMPARE(cache.LargeIcons().size(), before + 1);
        for (int i = 0; i < cache.SmallIcons().size(); ++i) {
            // One index serves both lists, so each position must hold a picture in each list, with
            // 16 pixels as the only small size and 32 as the only large one.
            QCOMPARE(cache.SmallIcons().at(i).availableSizes(), QList<QSize>{QSize(16, 16)});
            QCOMPARE(cache.LargeIcons().at(i).availableSizes(), QList<QSize>{QSize(32, 32)});
        }
    }

    // The system's own MIME database: German descriptions whatever the locale, and no entry for
    // an extension of no type.
    void systemRegistration()
    {
        const std::optional<FileTypeRegistration> text = lookupFileTypeRegistration(u".txt"_qs);
        QVERIFY(text);
        QCOMPARE(text->description, u"Einfaches Textdokument"_qs);
        QVERIFY(text->iconNames.contains(u"text-x-generic"_qs));
        QVERIFY(lookupFileTypeRegistration(u".TXT"_qs));
        QVERIFY(!lookupFileTypeRegistration(u".packwart-unbekannt"_qs));
        QVERIFY(!lookupFileTypeRegistration(QString()));
        QVERIFY(!lookupFileTypeRegistration(u"."_qs));
        // The lookups above gave German text, and the default locale must still be the system's
        // afterwards.
        QCOMPARE(QLocale().name(), QLocale::system().name());
    }

    // Type icons come from the installed icon theme, not from our fallback picture.
    void systemCacheShowsThemeIcons()
    {
        FileTypeCache cache;
        QString description;
        const int text = cache.GetFileType(u".txt"_qs, description);
        const int pdf = cache.GetFileTypeIcon(u".pdf"_qs);
        QVERIFY(text != cache.GenericFileIcon());
        const QImage generic = cache.SmallIcons().at(cache.GenericFileIcon()).pixmap(16).toImage();
        const QImage textImage = cache.SmallIcons().at(text).pixmap(16).toImage();
        // A different index alone would not prove a different picture, so the rendered pixels are
        // compared.
        QVERIFY(textImage != generic);
        QVERIFY(cache.SmallIcons().at(pdf).pixmap(16).toImage() != generic);
    }
};

QTEST_MAIN(TestFileTypeCache)
#include "tst_filetypecache.moc"
