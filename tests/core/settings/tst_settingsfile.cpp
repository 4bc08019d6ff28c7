#include "common/TestFiles.h"
#include "core/settings/Registry.h"
#include "core/settings/RegistryTextFormat.h"
#include "core/settings/SettingsStore.h"
#include "core/settings/TSettings.h"
#include "core/util/PathUtils.h"
#include "settings_helper.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The test runs a copy of itself as a child process for the parts that need another user or a
// process that dies while it saves.
const char *const ChildModeVariable = "PACKWART_SETTINGS_CHILD";
const char *const ChildFileVariable = "PACKWART_SETTINGS_FILE";
constexpr int ChildSaveFailed = 3;

int RunChild(const QByteArray &mode)
{
    SettingsStore::instance().setFilePath(qEnvironmentVariable(ChildFileVariable));
    settings().DefaultDir = u"changed"_s;
    if (mode == "crash") {
        // The file size limit makes the kernel end the process in the middle of writing the
        // new file (SIGXFSZ), as a crash or power loss would.
        settings().NurDateien = QString(200000, u'x');
        const rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
    } else if (mode == "full") {
        // With SIGXFSZ ignored the limit acts as a full disk: the write fails and the process
        // lives on. The new content fits in one write buffer, so the failure shows only when
        // that buffer is flushed.
        settings().NurDateien = QString(8000, u'x');
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    SaveSettings();
    return SettingsStore::instance().settings().status() == QSettings::NoError ? 0
                                                                               : ChildSaveFailed;
}

QSettings::SettingsMap Parse(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    RegistryTextFormat::read(buffer, map);
    return map;
}

QByteArray Serialize(const QSettings::SettingsMap &map)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RegistryTextFormat::write(buffer, map);
    return buffer.data();
}

// What every parse result must look like, whatever the input: values of the three types under
// well-formed keys, and written out and read again, the same map.
void CheckParsedMap(const QSettings::SettingsMap &map)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const int type = it.value().typeId();
        QVERIFY2(type == QMetaType::QString || type == QMetaType::Int ||
                     type == QMetaType::QByteArray,
                 qPrintable(it.key()));
        QVERIFY2(!it.key().startsWith(u'/') && !it.key().endsWith(u'/') &&
                     !it.key().contains(u"//"),
                 qPrintable(it.key()));
    }
    QCOMPARE(Parse(Serialize(map)), map);
}

QByteArray ValidFile()
{
    return "Windows Registry Editor Version 5.00\n\n" + SectionLine("Optionen") +
           "\"DefaultDir\"=\"/home/anna/Zips/\"\n"
           "\"RemoteDirs\"=dword:00000001\n"
           "\"Suffixes\"=\"B=*.b\\r\\na=*.a\\r\\n\"\n"
           "\"\xC3\x9C"
           "berschreiben\"=dword:00000001\n"
           "\"Layout\"=hex:01,02,03,04\n" +
           SectionLine("Vorgaben") + "\"TrennZeichen\"=\"-\"\n\"Format\"=dword:00000002\n";
}

// A folder the unprivileged child can enter, holding a copy of this test program.
struct ChildFolder
{
    QTemporaryDir dir;
    QString program;

    ChildFolder() : program(dir.filePath(u"child"_s))
    {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther |
                                              QFile::ReadGroup | QFile::ExeGroup);
        QFile::copy(QCoreApplication::applicationFilePath(), program);
    }

    // As root the child drops to "nobody", so that file permissions apply to it.
    QProcess *start(const QByteArray &mode, const QString &settingsFile, bool unprivileged)
    {
        auto *process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildModeVariable), QString::fromLatin1(mode));
        env.insert(QString::fromLatin1(ChildFileVariable), settingsFile);
        process->setProcessEnvironment(env);
        if (unprivileged && geteuid() == 0)
            process->start(u"setpriv"_s,
                           {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, program});
        else
            process->start(program, {});
        return process;
    }
};

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { settings() = TSettings(); }

    void handWrittenFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("our own form") << ValidFile();
        QByteArray windows = ValidFile();
        windows.replace("\n", "\r\n");
        QTest::newRow("CR LF and byte order mark") << "\xEF\xBB\xBF" + windows;
        QByteArray utf16("\xFF\xFE");
        for (const QChar c : QString::fromUtf8(windows))
            utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        QTest::newRow("UTF-16 export from Windows") << utf16;
        QByteArray singleByte = ValidFile();
        singleByte.replace("\xC3\x9C", "\xDC");
        QTest::newRow("single-byte code page") << singleByte;
        QTest::newRow("by hand") << "; my settings\n\n" + SectionLine("Optionen") +
                                        "  \"DefaultDir\" = \"/home/anna/Zips/\"  \n"
                                        "\"RemoteDirs\"=DWORD:1\n"
                                        "\"Suffixes\"=\"B=*.b\\na=*.a\"\n"
                                        "\"\xC3\x9C"
                                        "berschreiben\"=dword:00000001\n"
                                        "\"Layout\"=hex:01,02,\\\n   03,04\n" +
                                        SectionLine("Vorgaben") +
                                        "\"Format\"=dword:2\n\"TrennZeichen\"=\"-\"";
    }
    void handWrittenFile()
    {
        QFETCH(QByteArray, contents);
        TempSettingsFile file(contents);
        LoadSettings();
        const TSettings &s = settings();
        QCOMPARE(s.DefaultDir, u"/home/anna/Zips/"_s);
        QVERIFY(s.RemoteDirs);
        QCOMPARE(s.Templates, (QStringList{u"a=*.a"_s, u"B=*.b"_s}));
        QVERIFY(s.Ueberschreiben);
        QCOMPARE(s.TrennZeichen, u"-"_s);
        QCOMPARE(s.Format, 2);
        QByteArray layout;
        QVERIFY(RegReadBinary(OptionsKey, u"Layout"_s, layout, 4));
        QCOMPARE(layout, QByteArray("\x01\x02\x03\x04"));
    }

    // Each row spoils a file whose other values must still load; what is spoilt gives defaults.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("garbage bytes") << QByteArray("\x00\xff\xfe[[]]\"=\"=\x01\x80\x81", 14);
        QTest::newRow("truncated string") << QByteArray("\"DefaultDir\"=\"/home/an");
        QTest::newRow("truncated name") << QByteArray("\"DefaultD");
        QTest::newRow("truncated section") << QByteArray("[Software\\Vandrel");
        QTest::newRow("wrong types")
            << QByteArray("\"DefaultDir\"=dword:00000001\n\"RemoteDirs\"=\"1\"");
        QTest::newRow("huge line") << QByteArray(8 << 20, 'A');
        QTest::newRow("huge string value") << "\"Huge\"=\"" + QByteArray(4 << 20, 'x') + "\"";
        QTest::newRow("huge bytes value") << "\"Huge\"=hex:" + QByteArray(1 << 20, '0');
        QTest::newRow("endless continuation") << "\"L\"=hex:01,\\\n" + QByteArray(100000, '\\');
        QTest::newRow("value outside a key") << QByteArray("[]\n\"DefaultDir\"=\"x\"");
        QTest::newRow("deleted key")
            << QByteArray("[-Software\\Vandrel Software\\Vandrel's Packwart\\1.xx\\Optionen]\n"
                          "\"DefaultDir\"=\"x\"");
    }
    void damagedFile()
    {
        QFETCH(QByteArray, damage);
        const QByteArray good = SectionLine("Vorgaben") + "\"Format\"=dword:00000002\n";
        TempSettingsFile file(SectionLine("Optionen") + damage + "\n" + good);
        LoadSettings();
        const TSettings &s = settings();
        QCOMPARE(s.Format, 2);
        QVERIFY(s.DefaultDir.isEmpty());
        QVERIFY(!s.RemoteDirs);
        QCOMPARE(s.Templates, QStringList{u"Texte=*.txt *.doc"_s});

        // The next save writes a clean file that loads the same.
        settings().QuellenDir = u"/q/"_s;
        SaveSettings();
        QCOMPARE(SettingsStore::instance().settings().status(), QSettings::NoError);
        CheckParsedMap(Parse(file.contents()));
        settings() = TSettings();
        file.reopen();
        LoadSettings();
        QCOMPARE(settings().QuellenDir, u"/q/"_s);
        QCOMPARE(settings().Format, 2);
    }

    void unreadableFileGivesDefaults()
    {
        // A folder where the file should be: nothing can be read or written, and nothing stops.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"settings.reg"_s));
        SettingsStore::instance().setFilePath(dir.filePath(u"settings.reg"_s));
        LoadSettings();
        QVERIFY(settings().AlleDateien);
        QCOMPARE(RegReadString(OptionsKey, u"DefaultDir"_s, u"dflt"_s), u"dflt"_s);
        SaveSettings();
        QVERIFY(QFileInfo(dir.filePath(u"settings.reg"_s)).isDir());
        SettingsStore::instance().setFilePath(QString());
    }

    void specialFileGivesDefaults()
    {
        // A FIFO where the file should be would block the start for ever: defaults, and nothing
        // is written there.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.reg"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        SettingsStore::instance().setFilePath(path);
        LoadSettings();
        QVERIFY(settings().AlleDateien);
        QCOMPARE(RegReadString(OptionsKey, u"DefaultDir"_s, u"dflt"_s), u"dflt"_s);
        SaveSettings();
        QVERIFY(QFileInfo(path).isFile() == false && QFileInfo::exists(path));
        SettingsStore::instance().setFilePath(QString());
    }

    void oversizedFileIsNotRead()
    {
        const QByteArray valid = ValidFile();
        QVERIFY(!Parse(valid + QByteArray(16 * 1024 * 1024 - valid.size(), '\n')).isEmpty());
        QVERIFY(Parse(valid + QByteArray(16 * 1024 * 1024 - valid.size() + 1, '\n')).isEmpty());
    }

    void readValuesSurviveASave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("hand-written file") << ValidFile();
        QTest::newRow("slash in a key name")
            << QByteArray("[Software\\/Vandrel\\Optionen]\n\"DefaultDir\"=\"x\"\n") +
                   SectionLine("Vorgaben") + "\"Format\"=dword:00000002\n";
    }

    // What a save writes is read back as the same values: no value read moves to another key.
    void readValuesSurviveASave()
    {
        QFETCH(QByteArray, file);
        const QSettings::SettingsMap read = Parse(file);
        QVERIFY(!read.isEmpty());
        QByteArray written;
        QBuffer output(&written);
        QVERIFY(output.open(QIODevice::WriteOnly));
        QVERIFY(RegistryTextFormat::write(output, read));
        QCOMPARE(Parse(written), read);
    }

    // Asking a device for the whole size limit at once makes QIODevice allocate all of it, for
    // every file however small.
    void smallFileIsReadInSmallPieces()
    {
        struct ReadRecorder : QBuffer
        {
            qint64 largestRead = 0;
            qint64 readData(char *data, qint64 maxSize) override
            {
                largestRead = qMax(largestRead, maxSize);
                return QBuffer::readData(data, maxSize);
            }
        };
        QByteArray bytes = ValidFile();
        ReadRecorder device;
        device.setBuffer(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QSettings::SettingsMap map;
        QVERIFY(RegistryTextFormat::read(device, map));
        QCOMPARE(map.size(), 9);
        QCOMPARE_LE(device.largestRead, 1024 * 1024);
    }

    void truncatedAtEveryByte()
    {
        const QByteArray valid = ValidFile();
        const QSettings::SettingsMap full = Parse(valid);
        QCOMPARE(full.size(), 9); // 7 values and the markers of both keys
        for (qsizetype length = 0; length <= valid.size(); ++length) {
            const QSettings::SettingsMap map = Parse(valid.left(length));
            CheckParsedMap(map);
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                QVERIFY2(full.contains(it.key()), qPrintable(it.key()));
                // A cut-off string has no closing quote, so it is never read in part.
                if (it.value().typeId() == QMetaType::QString)
                    QCOMPARE(it.value(), full.value(it.key()));
            }
        }
    }

    void randomDamage()
    {
        QRandomGenerator random(20261215);
        const QByteArray valid = ValidFile();
        const QByteArray alphabet("\"\\[]=:,@;-\r\n\x00\xC3\xFF"
                                  "dwordhex(2)0f ",
                                  27);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = valid;
            const int edits = 1 + int(random.bounded(8));
            for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
                const qsizetype pos = random.bounded(bytes.size());
                switch (random.bounded(3)) {
                case 0:
                    bytes[pos] = alphabet.at(random.bounded(alphabet.size()));
                    break;
                case 1:
                    bytes.remove(pos, 1 + random.bounded(10));
                    break;
                default:
                    bytes.insert(pos, alphabet.at(random.bounded(alphabet.size())));
                }
            }
            CheckParsedMap(Parse(bytes));
            if (QTest::currentTestFailed()) {
                qWarning() << "input" << bytes;
                return;
            }
        }
    }

    void failedSaveKeepsOldFile()
    {
        ChildFolder child;
        QTemporaryDir dir;
        const QString readOnly = dir.filePath(u"ro"_s);
        const QString writable = dir.filePath(u"rw"_s);
        const auto allRead = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        const auto allWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        const QByteArray old = ValidFile();
        for (const QString &folder : {readOnly, writable}) {
            QVERIFY(QDir().mkdir(folder));
            QFile file(folder + u"/settings.reg"_s);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
            file.close();
            // The file itself may be written by anyone: only writing it in place could change it.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                                        allWrite));
        }
        QVERIFY(QFile::setPermissions(dir.path(), allRead | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(readOnly, allRead));
        QVERIFY(QFile::setPermissions(writable, allRead | allWrite));

        std::unique_ptr<QProcess> failing(child.start("save", readOnly + u"/settings.reg"_s, true));
        QVERIFY(failing->waitForFinished(30000));
        QCOMPARE(failing->exitCode(), ChildSaveFailed);
        QCOMPARE(TestFiles::readFile(readOnly + u"/settings.reg"_s), old);

        // The same child can save where it may create files, so the failure above is the folder's.
        std::unique_ptr<QProcess> saving(child.start("save", writable + u"/settings.reg"_s, true));
        QVERIFY(saving->waitForFinished(30000));
        QCOMPARE(saving->exitCode(), 0);
        QVERIFY(TestFiles::readFile(writable + u"/settings.reg"_s)
                    .contains("\"DefaultDir\"=\"changed\""));
    }

    // A save that cannot finish, because the process dies while writing (a crash, a power loss)
    // or because the disk is full, leaves the old file; a full disk is reported.
    void unfinishedSaveKeepsOldFile_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("crashes");
        QTest::newRow("crash") << QByteArray("crash") << true;
        QTest::newRow("full disk") << QByteArray("full") << false;
    }
    void unfinishedSaveKeepsOldFile()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, crashes);
        ChildFolder child;
        TempSettingsFile file(ValidFile());
        std::unique_ptr<QProcess> saving(child.start(mode, file.path(), false));
        QVERIFY(saving->waitForFinished(30000));
        QCOMPARE(saving->exitStatus(), crashes ? QProcess::CrashExit : QProcess::NormalExit);
        if (!crashes)
            QCOMPARE(saving->exitCode(), ChildSaveFailed);
        QCOMPARE(file.contents(), ValidFile());
        file.reopen();
        LoadSettings();
        QCOMPARE(settings().DefaultDir, u"/home/anna/Zips/"_s);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray childMode = qgetenv(ChildModeVariable);
    if (!childMode.isEmpty())
        return RunChild(childMode);
    TestSettingsFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfile.moc"
