#include "common/TestFiles.h"
#include "core/app/FileAssociation.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct ToolResult
{
    int exitCode = -1;
    QString out;
};

// Runs a desktop tool with the data folder as the user's and a desktop that xdg-mime asks
// through gio.
ToolResult runTool(const QString &tool, const QStringList &args, const QString &dataFolder)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, dataFolder);
    env.insert(u"XDG_DATA_DIRS"_s, u"/usr/share"_s);
    env.insert(u"XDG_CURRENT_DESKTOP"_s, u"GNOME"_s);
    process.setProcessEnvironment(env);
    process.start(tool, args);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed() +
                                    QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

QString execLine(const QString &entry, int number)
{
    int seen = 0;
    for (const QString &line : entry.split(u'\n'))
        if (line.startsWith(u"Exec="_s) && ++seen == number)
            return line;
    return {};
}

} // namespace

class TestFileAssociation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_noSystemData;

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xdg-mime", "desktop-file-validate", "update-mime-database",
                                 "update-desktop-database", "gio"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        // A program installed on this machine must not count as registered here.
        qputenv("XDG_DATA_DIRS", m_noSystemData.path().toUtf8());
    }

    void existingEntryIsNeverChanged()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        qputenv("XDG_DATA_HOME", data.toUtf8());
        const QString entry = data + u"/applications/packwart.desktop"_s;
        TestFiles::writeFile(entry, "[Desktop Entry]\nName=mine\n");
        QVERIFY(!RegisterFileType(data, u"/usr/bin/packwart"_s));
        QCOMPARE(TestFiles::readFile(entry), QByteArray("[Desktop Entry]\nName=mine\n"));
        QVERIFY(!QFile::exists(data + u"/mime/packages/packwart.xml"_s));
    }

    void associationFoundByTheDesktop()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        qputenv("XDG_DATA_HOME", data.toUtf8());
        QVERIFY(RegisterFileType(data, u"/opt/packwart/bin/packwart"_s));

        const QString job = dir.filePath(u"Sicherung.pwk"_s);
        TestFiles::writeFile(job, "@@KPW@@");
        const ToolResult type = runTool(u"xdg-mime"_s, {u"query"_s, u"filetype"_s, job}, data);
        QCOMPARE(type.out, u"application/x-packwart-job"_s);
        const ToolResult handler = runTool(
            u"xdg-mime"_s, {u"query"_s, u"default"_s, u"application/x-packwart-job"_s}, data);
        QCOMPARE(handler.out, u"packwart.desktop"_s);
        QVERIFY(QFile::exists(data + u"/icons/hicolor/scalable/apps/packwart.svg"_s));

        // Present now: a second start changes nothing.
        const QString entry = data + u"/applications/packwart.desktop"_s;
        const quint64 inode = TestFiles::inodeOf(entry);
        QVERIFY(!RegisterFileType(data, u"/elsewhere/packwart"_s));
        QCOMPARE(TestFiles::inodeOf(entry), inode);
        QVERIFY(TestFiles::readFile(entry).contains("Exec=/opt/packwart/bin/packwart %f"));
    }

    void desktopEntryValid_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("openLine");
        QTest::addColumn<QString>("runLine");
        QTest::newRow("plain path") << u"/usr/bin/packwart"_s << u"Exec=/usr/bin/packwart %f"_s
                                    << u"Exec=/usr/bin/packwart --hidden --run %f"_s;
        QTest::newRow("blank in path")
            << u"/opt/Pack wart/packwart"_s << u"Exec=\"/opt/Pack wart/packwart\" %f"_s
            << u"Exec=\"/opt/Pack wart/packwart\" --hidden --run %f"_s;
        QTest::newRow("dollar and percent")
            << u"/opt/a$b%c/packwart"_s << u"Exec=\"/opt/a\\\\$b%%c/packwart\" %f"_s
            << u"Exec=\"/opt/a\\\\$b%%c/packwart\" --hidden --run %f"_s;
    }
    void desktopEntryValid()
    {
        QFETCH(QString, program);
        QFETCH(QString, openLine);
        QFETCH(QString, runLine);
        const QString entry = DesktopEntryText(program);
        QCOMPARE(execLine(entry, 1), openLine);
        QCOMPARE(execLine(entry, 2), runLine);
        QVERIFY(entry.contains(u"\n[Desktop Action Ausfuehren]\nName=Ausführen\n"_s));
        QTemporaryDir dir;
        const QString path = dir.filePath(u"packwart.desktop"_s);
        TestFiles::writeFile(path, entry.toUtf8());
        const ToolResult check = runTool(u"desktop-file-validate"_s, {path}, dir.path());
        QCOMPARE(check.exitCode, 0);
        QCOMPARE(check.out, QString());
    }
};

QTEST_GUILESS_MAIN(TestFileAssociation)
#include "tst_fileassociation.moc"
