/*
 * Checks how the global settings object is loaded from and saved to the registry-style store, and
 * how its template lines are cleaned, sorted and added. Values are set in the object or the store,
 * LoadSettings or SaveSettings carries them across, and the other side is compared, down to the
 * file text. Since the object outlives each test, init resets it, and the tests that load or save
 * first redirect the store. Where a test reopens the file between save and load, the values must
 * come from disk.
 */
#include "core/settings/Registry.h"
#include "core/settings/TSettings.h"
#include "core/settings/TemplateList.h"
#include "core/util/PathUtils.h"
#include "settings_helper.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { settings() = TSettings(); }

    void defaultsOnEmptyStore()
    {
        TempSettingsFile file;
        // Values unlike the defaults go in first, so a load that left fields untouched would fail
        // the checks below.
        settings().AlleDateien = false;
        settings().TrennZeichen = u"-"_s;
        settings().Templates = QStringList{u"x=*.x"_s};
        LoadSettings();
        const TSettings &s = settings();
        QCOMPARE(s.Templates, QStringList{u"Texte=*.txt *.doc"_s});
        QVERIFY(s.AlleDateien);
        QVERIFY(s.Pfadangaben);
        QVERIFY(!s.AusgewDateien);
        QVERIFY(!s.RemoteDirs);
        QCOMPARE(s.TrennZeichen, u"_"_s);
        QVERIFY(s.Trenner);
        QCOMPARE(s.Format, 0);
        // With nothing stored, these two folders fall back to the temporary folder, while
        // DefaultDir stays empty.
        QCOMPARE(s.ZipTempDir, TempFolder());
        QCOMPARE(s.ZielDir, TempFolder());
        QVERIFY(s.DefaultDir.isEmpty());

        QVERIFY(regKeyExists(OptionsKey));
        QVERIFY(regKeyExists(PresetsKey));
        // Reading a key creates it, so its absence shows that loading does not read from the
        // status key.
        QVERIFY(!regKeyExists(StatusKey));
        // The keys are in the file, not only in memory.
        QVERIFY(file.contents().contains(SectionLine("Optionen")));
        QVERIFY(file.contents().contains(SectionLine("Vorgaben")));
        file.reopen();
        QVERIFY(regKeyExists(OptionsKey));
    }

    // An unattended run reads the settings and changes none: the file stays as it is, also when
    // a key is missing or a line is one the reader skips.
    void loadLeavesAnExistingFileAlone_data()
    {
        QTest::addColumn<QByteArray>("contents");
        const QByteArray options = "Windows Registry Editor Version 5.00\n\n" +
                                   SectionLine("Optionen") +
                                   "\"DefaultDir\"=\"/home/anna/Zips/\"\n";
        QTest::newRow("subkey missing") << options;
        // The qword line is skipped when read and so would vanish if loading rewrote the file.
        QTest::newRow("line the reader skips") << options + "\"Neu\"=qword:0000000000000001\n\n" +
                                                      SectionLine("Vorgaben") +
                                                      "\"Format\"=dword:00000001\n";
    }
    void loadLeavesAnExistingFileAlone()
    {
        QFETCH(QByteArray, contents);
        TempSettingsFile file(contents);
        LoadSettings();
        // Loading adds missing keys in memory only; comparing every byte shows that the file was
        // not altered.
        QCOMPARE(file.contents(), contents);
        QCOMPARE(settings().DefaultDir, u"/home/anna/Zips/"_s);
        QVERIFY(regKeyExists(OptionsKey));
        QVERIFY(regKeyExists(PresetsKey));

        // A real change writes the file, with the keys reading created.
        settings().DefaultDir = u"/home/anna/Neu/"_s;
        // The changed DefaultDir triggers the write, and in the first row Vorgaben reaches the
        // file only now.
        SaveSettings();
        QVERIFY(file.contents().contains(SectionLine("Vorgaben")));
        QVERIFY(file.contents().contains("\"DefaultDir\"=\"/home/anna/Neu/\""));
    }

    void saveAndLoadKeepEveryValue()
    {
        TempSettingsFile file;
        TSettings &s = settings();
        s.DefaultDir = u"/home/anna/Zips/"_s;
        s.QuellenDir = u"/home/anna/Daten/"_s;
        s.FileDir = u"/home/anna/Jobs/"_s;
        // The final slash matters: loading adds one to a ZipTempDir without it, so the round trip
        // would differ.
        s.ZipTempDir = u"/var/tmp/"_s;
        s.RemoteDirs = true;
        // Listed in name order because loading sorts templates; any other order would not compare
        // equal.
        s.Templates = QStringList{u"Bilder=*.png *.jpg"_s, u"Texte=*.txt"_s};
        s.ZielDir = u"/home/anna/Wiederhergestellt/"_s;
        s.AusgewDateien = true;
        s.AlleDateien = false;
        s.NurDateien = u"*.doc *.txt"_s;
        s.Ueberschreiben = true;
        s.Ueberspringen = true;
        s.Pfadangaben = false;
        s.AutoPath = true;
        s.Trenner = false;
        s.TrennZeichen = u"."_s;
        s.Format = 3;
        SaveSettings();
        // s refers to the global object, so a copy is needed before the reset below wipes it.
        const TSettings saved = s;

        s = TSettings();
        file.reopen();
        LoadSettings();
        QCOMPARE(s.DefaultDir, saved.DefaultDir);
        QCOMPARE(s.QuellenDir, saved.QuellenDir);
        QCOMPARE(s.FileDir, saved.FileDir);
        QCOMPARE(s.ZipTempDir, saved.ZipTempDir);
        QCOMPARE(s.RemoteDirs, saved.RemoteDirs);
        QCOMPARE(s.Templates, saved.Templates);
        QCOMPARE(s.ZielDir, saved.ZielDir);
        QCOMPARE(s.AusgewDateien, saved.AusgewDateien);
        QCOMPARE(s.AlleDateien, saved.AlleDateien);
        QCOMPARE(s.NurDateien, saved.NurDateien);
        QCOMPARE(s.Ueberschreiben, saved.Ueberschreiben);
        QCOMPARE(s.Ueberspringen, saved.Ueberspringen);
        QCOMPARE(s.Pfadangaben, saved.Pfadangaben);
        QCOMPARE(s.AutoPath, saved.AutoPath);
        QCOMPARE(s.Trenner, saved.Trenner);
        QCOMPARE(s.TrennZeichen, saved.TrennZeichen);
        QCOMPARE(s.Format, saved.Format);

        // The value names keep their "Ü" and the types stay apart on disk.
        const QString text = QString::fromUtf8(file.contents());
        QVERIFY(text.contains(u"\"Überschreiben\"=dword:00000001"_s));
        QVERIFY(text.contains(u"\"Überspringen\"=dword:00000001"_s));
        QVERIFY(text.contains(u"\"Format\"=dword:00000003"_s));
        // Templates become one string, each line closed by CR LF, which the file shows as the
        // escapes \r\n.
        QVERIFY(text.contains(u"\"Suffixes\"=\"Bilder=*.png *.jpg\\r\\nTexte=*.txt\\r\\n\""_s));
    }

    void suffixesLoad_data()
    {
        QTest::addColumn<QString>("suffixes");
        QTest::addColumn<QStringList>("templates");
        QTest::newRow("sorted without regard to case")
            << u"B=*.b\r\na=*.a"_s << QStringList{u"a=*.a"_s, u"B=*.b"_s};
        // Of lines equal apart from case the first is kept, here a=*.a.
        QTest::newRow("duplicates differing in case")
            << u"a=*.a\r\nA=*.A\r\nb=*.b\r\n"_s << QStringList{u"a=*.a"_s, u"b=*.b"_s};
        // LF, a lone CR and CR LF each end a line.
        QTest::newRow("any line break, final one adds nothing")
            << u"c=*.c\nb=*.b\ra=*.a\r\n"_s << QStringList{u"a=*.a"_s, u"b=*.b"_s, u"c=*.c"_s};
        QTest::newRow("empty lines left out")
            << u"\r\n\r\nx=*.x\r\n\r\n"_s << QStringList{u"x=*.x"_s};
        QTest::newRow("line without \"=\" left out")
            << u"Bilder *.png\r\nx=*.x"_s << QStringList{u"x=*.x"_s};
        // Name and wildcards are trimmed before the check for emptiness, so blanks count as
        // nothing.
        QTest::newRow("empty name or wildcards left out")
            << u"=*.a\r\n  =*.b\r\nleer=\r\nblank= \r\nx=*.x"_s << QStringList{u"x=*.x"_s};
        // The name alone decides, even though the wildcards differ.
        QTest::newRow("name used twice in other case: first kept")
            << u"Bilder=*.png\r\nBILDER=*.jpg"_s << QStringList{u"Bilder=*.png"_s};
        // The escape character between the wildcards becomes a blank and thus separates them,
        // while the control characters at the ends are trimmed away.
        QTest::newRow("trimmed, control characters as blanks")
            << u"\x01 Bilder\t=\t*.png\x1b*.jpg \x7f"_s << QStringList{u"Bilder=*.png *.jpg"_s};
        QTest::newRow("long line kept whole")
            << u"lang="_s + QString(20000, u'x') << QStringList{u"lang="_s + QString(20000, u'x')};
        QTest::newRow("empty string counts as missing")
            << QString() << QStringList{u"Texte=*.txt *.doc"_s};
    }
    void suffixesLoad()
    {
        QFETCH(QString, suffixes);
        QFETCH(QStringList, templates);
        TempSettingsFile file;
        RegWriteString(OptionsKey, u"Suffixes"_s, suffixes);
        LoadSettings();
        QCOMPARE(settings().Templates, templates);
    }

    // An empty list does not survive a round trip: it is saved as "", and the reader treats an
    // empty string as missing.
    void emptyTemplateListComesBackAsDefault()
    {
        TempSettingsFile file;
        settings().Templates.clear();
        SaveSettings();
        QVERIFY(QString::fromUtf8(file.contents()).contains(u"\"Suffixes\"=\"\"\n"_s));
        file.reopen();
        LoadSettings();
        QCOMPARE(settings().Templates, QStringList{u"Texte=*.txt *.doc"_s});
    }

    // As with the templates, an empty string is saved but loads as the default _.
    void emptySeparatorComesBackAsDefault()
    {
        TempSettingsFile file;
        settings().TrennZeichen.clear();
        SaveSettings();
        LoadSettings();
        QCOMPARE(settings().TrennZeichen, u"_"_s);
    }

    void zipTempDirGetsItsSeparator()
    {
        TempSettingsFile file;
        RegWriteString(OptionsKey, u"ZipTempDir"_s, u"/var/tmp"_s);
        LoadSettings();
        QCOMPARE(settings().ZipTempDir, u"/var/tmp/"_s);
    }

    void addTemplateKeepsOrder_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QStringList>("after");
        // Ordered without regard to case; a byte-wise order would put C before a.
        const QStringList list{u"a=*.a"_s, u"C=*.c"_s};
        QTest::newRow("middle") << list << u"b=*.b"_s << true
                                << QStringList{u"a=*.a"_s, u"b=*.b"_s, u"C=*.c"_s};
        QTest::newRow("front") << list << u"0=*.0"_s << true
                               << QStringList{u"0=*.0"_s, u"a=*.a"_s, u"C=*.c"_s};
        QTest::newRow("end") << list << u"d=*.d"_s << true
                             << QStringList{u"a=*.a"_s, u"C=*.c"_s, u"d=*.d"_s};
        // Lines equal apart from case count as present, so nothing is added and the existing
        // spelling stays.
        QTest::newRow("same line other case") << list << u"c=*.C"_s << false << list;
        QTest::newRow("same line") << list << u"a=*.a"_s << false << list;
        QTest::newRow("empty list")
            << QStringList() << u"x=*.x"_s << true << QStringList{u"x=*.x"_s};
    }
    void addTemplateKeepsOrder()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, line);
        QFETCH(bool, added);
        QFETCH(QStringList, after);
        // The list is changed in place, so before holds the outcome, also when false is returned.
        QCOMPARE(addTemplate(before, line), added);
        QCOMPARE(before, after);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
