/*
 * Registers the program and its job file type in temporary data folders, then checks both the
 * files left behind and what the real desktop tools make of them. RegisterFileType takes the data
 * folder and a program path, and its result says whether it registered something. The environment
 * variables of the process are state shared by the tests, while runTool gives its child process an
 * environment of its own. Qt Test runs the slots in the order they are declared, and the tests
 * rely on that order.
 */
#include "common/TestFiles.h"
#include "core/app/FileAssociation.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The defaults double as the failure result: -1 and no text for a tool that did not start or did
// not finish in time.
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
    // The test process itself points this variable at an empty folder. A tool that inherited that
    // would not find the shared mime definitions below /usr/share, which answers such as
    // text/plain depend on.
    env.insert(u"XDG_DATA_DIRS"_s, u"/usr/share"_s);
    env.insert(u"XDG_CURRENT_DESKTOP"_s, u"GNOME"_s);
    process.setProcessEnvironment(env);
    process.start(tool, args);
    // This is also false when the tool could not be started at all. A tool still running after 60
    // seconds is killed when process goes out of scope.
    if (!process.waitForFinished(60000))
        return {};
    // Both streams are trimmed and joined, so a test that compares out with an exact text also
    // demands that the tool wrote nothing to its error stream.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed() +
                                    QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

// Returns the whole line, "Exec=" included, counting from 1, or an empty string if there are fewer
// such lines. The counter moves only on lines that pass the first condition: for number 2 the
// first Exec line makes seen 1 and the loop goes on, the second makes it 2 and is returned.
QString execLine(const QString &entry, int number)
{
    int seen = 0;
    for (const QString &line : entry.split(u'\n'))
        if (line.startsWith(u"Exec="_s) && ++seen == number)
            return line;
    return {};
}

} // namespace

// The temporary folder is a member because XDG_DATA_DIRS names it for the whole run; it has to
// exist for as long as the test object does. No test writes into it.
class TestFileAssociation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_noSystemData;

private slots:
    // Qt Test calls this before the first test and runs none of them if it fails. A machine
    // without one of the tools thus gets a message with the tool's name instead of puzzling
    // mismatches later.
    void initTestCase()
    {
        for (const char *tool : {"xdg-mime", "desktop-file-validate", "update-mime-database",
                                 "update-desktop-database", "gio"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        // A program installed on this machine must not count as registered here.
        qputenv("XDG_DATA_DIRS", m_noSystemData.path().toUtf8());
    }

    // An entry already in the data folder blocks the whole registration, not just its own file:
    // the result is false, the bytes stay the same and no mime definition appears.
    void existingEntryIsNeverChanged()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        // Qt's standard paths and mime database read this variable, so it has to name the same
        // folder as the argument passed below.
        qputenv("XDG_DATA_HOME", data.toUtf8());
        const QString entry = data + u"/applications/packwart.desktop"_s;
        TestFiles::writeFile(entry, "[Desktop Entry]\nName=mine\n");
        QVERIFY(!RegisterFileType(data, u"/usr/bin/packwart"_s));
        QCOMPARE(TestFiles::readFile(entry), QByteArray("[Desktop Entry]\nName=mine\n"));
        QVERIFY(!QFile::exists(data + u"/mime/packages/packwart.xml"_s));
    }

    // The process's mime database keeps a type once it has seen it; the tests that expect a
    // registration therefore run before the one that makes the type known to it.
    void pathThatNoEntryCanHoldIsRefused_data()
    {
        QTest::addColumn<QString>("program");
        // Copied into an entry as it is, this path would end the Exec line after "/opt/x" and
        // start a second one that names a different program.
        QTest::newRow("line feed") << u"/opt/x\nExec=/tmp/evil/packwart"_s;
        QTest::newRow("carriage return") << u"/opt/x\rExec=/tmp/evil/packwart"_s;
        QTest::newRow("tab") << u"/opt/x\tpackwart"_s;
    }
    void pathThatNoEntryCanHoldIsRefused()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        QVERIFY(!RegisterFileType(data, program));
        // The test never creates this folder itself, so its absence shows that the path is checked
        // before anything is written.
        QVERIFY(!QFileInfo::exists(data));
        // The same program from a plain path registers: only the path was refused.
        QVERIFY(RegisterFileType(data, u"/opt/x/packwart"_s));
    }

    // Three states follow each other in one data folder: registered by the user, withdrawn because
    // a system entry has appeared, and finally occupied by a handwritten entry. Each step builds
    // on the files the previous one left.
    void userEntryGivesWayToThePackage()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        const QString system = dir.filePath(u"system"_s);
        QVERIFY(QDir().mkpath(system));
        qputenv("XDG_DATA_DIRS", system.toUtf8());
        // A failing QVERIFY returns from the function at once, so the restore has to hang on the
        // scope. Otherwise the later tests would run with a variable naming a folder that dir has
        // deleted.
        const auto restore =
            qScopeGuard([this] { qputenv("XDG_DATA_DIRS", m_noSystemData.path().toUtf8()); });
        QVERIFY(RegisterFileType(data, u"/home/anna/bau/packwart"_s));
        // The same list serves twice: these files must be there after the registration and gone
        // after the withdrawal.
        const QStringList ours{
            u"applications/packwart.desktop"_s, u"applications/packwart_ausfuehren.desktop"_s,
            u"mime/packages/packwart.xml"_s, u"icons/hicolor/scalable/apps/packwart.svg"_s};
        for (const QString &file : ours)
            QVERIFY2(QFile::exists(data + u'/' + file), qPrintable(file));
        // This key stands in the entry that is removed below and is absent from the handwritten
        // one that has to stay.
        QVERIFY(TestFiles::readFile(data + u"/applications/packwart.desktop"_s)
                    .contains("\nX-Packwart-Benutzereintrag=true\n"));

        // The package is installed: its entry lies in the system's data folders.
        TestFiles::writeFile(system + u"/applications/packwart.desktop"_s,
                             desktopEntryText(u"/usr/bin/packwart"_s).toUtf8());
        // The result is false although files are deleted here: it reports a registration, not just
        // any change.
        QVERIFY(!RegisterFileType(data, u"/home/anna/bau/packwart"_s));
        for (const QString &file : ours)
            QVERIFY2(!QFile::exists(data + u'/' + file), qPrintable(file));
        const ToolResult handler = runTool(
            u"xdg-mime"_s, {u"query"_s, u"default"_s, u"application/x-packwart-job"_s}, data);
        QVERIFY2(!handler.out.contains(u"bau"_s), qPrintable(handler.out));

        // An entry of the user's own making stays, and none is written beside the package's.
        const QString own = data + u"/applications/packwart.desktop"_s;
        TestFiles::writeFile(own, "[Desktop Entry]\nName=meins\n");
        QVERIFY(!RegisterFileType(data, u"/home/anna/bau/packwart"_s));
        QCOMPARE(TestFiles::readFile(own), QByteArray("[Desktop Entry]\nName=meins\n"));
        QVERIFY(!QFile::exists(data + u"/mime/packages/packwart.xml"_s));
    }

    // Follows the registration through to the desktop: file type by extension and by content, the
    // handlers in the cache, the default handler, and last a repeated call that must leave
    // everything alone.
    void associationFoundByTheDesktop()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        qputenv("XDG_DATA_HOME", data.toUtf8());
        QVERIFY(RegisterFileType(data, u"/opt/packwart/bin/packwart"_s));

        const QString job = dir.filePath(u"Sicherung.pwk"_s);
        // The extension decides here. The bare signature text at the start of a file is not
        // enough, as the note without an extension further down shows.
        TestFiles::writeFile(job, "@@KPW@@");
        const ToolResult type = runTool(u"xdg-mime"_s, {u"query"_s, u"filetype"_s, job}, data);
        QCOMPARE(type.out, u"application/x-packwart-job"_s);
        // Without its extension a job file is known by its signature.
        const QString bare = dir.filePath(u"Sicherung"_s);
        // fromHex skips the blanks, so two bytes stand before the signature text and six after it.
        // The text therefore begins at offset 2, not at the start of the file.
        TestFiles::writeFile(bare, QByteArray::fromHex("0607") + "@@KPW@@" +
                                       QByteArray::fromHex("0201 0600 0200"));
        QCOMPARE(runTool(u"xdg-mime"_s, {u"query"_s, u"filetype"_s, bare}, data).out,
                 u"application/x-packwart-job"_s);
        const QString text = dir.filePath(u"Notiz"_s);
        // The counterexample: the same seven characters, but at offset 0 and followed by ordinary
        // text. A rule that looked for the characters alone would claim such notes as job files.
        TestFiles::writeFile(text, "@@KPW@@ ist nur Text\n");
        QCOMPARE(runTool(u"xdg-mime"_s, {u"query"_s, u"filetype"_s, text}, data).out,
                 u"text/plain"_s);
        // "Sicherung ausführen" is offered for job files beside the program itself: the cache
        // that file managers read for "Öffnen mit" names both entries, the one that opens the
        // file first, as that is what a double click starts.
        const QByteArray cache = TestFiles::readFile(data + u"/applications/mimeinfo.cache"_s);
        // The line feeds at both ends pin the complete line, so a third handler or the reverse
        // order fails as well.
        QVERIFY2(cache.contains("\napplication/x-packwart-job=packwart.desktop;"
                                "packwart_ausfuehren.desktop;\n"),
                 cache.constData());
        const ToolResult handler = runTool(
            u"xdg-mime"_s, {u"query"_s, u"default"_s, u"application/x-packwart-job"_s}, data);
        QCOMPARE(handler.out, u"packwart.desktop"_s);
        QVERIFY(QFile::exists(data + u"/icons/hicolor/scalable/apps/packwart.svg"_s));

        // Present now: a second start changes nothing.
        const QString entry = data + u"/applications/packwart.desktop"_s;
        // A file replaced by a new one of the same name gets another inode even if the content is
        // equal. The content check below covers a rewrite in place.
        const quint64 inode = TestFiles::inodeOf(entry);
        // The path differs from the registered one on purpose: a rewritten entry would show it in
        // its Exec line.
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
        // A blank calls for double quotes around the program path. The switches and %f stay
        // outside them, as they are separate arguments.
        QTest::newRow("blank in path")
            << u"/opt/Pack wart/packwart"_s << u"Exec=\"/opt/Pack wart/packwart\" %f"_s
            << u"Exec=\"/opt/Pack wart/packwart\" --hidden --run %f"_s;
        // In an Exec line "%" starts a field code and is doubled to stay literal. Inside quotes
        // "$" needs a backslash, and that backslash is doubled again because the value is also
        // unescaped as a string. So "/opt/a$b%c" stands in the file as "/opt/a", two backslashes,
        // "$b%%c".
        QTest::newRow("dollar and percent")
            << u"/opt/a$b%c/packwart"_s << u"Exec=\"/opt/a\\\\$b%%c/packwart\" %f"_s
            << u"Exec=\"/opt/a\\\\$b%%c/packwart\" --hidden --run %f"_s;
    }
    // The main entry carries two Exec lines, opening first and the run action second; the separate
    // run entry has the run command as its first. Both must give the same run line for the same
    // program.
    void desktopEntryValid()
    {
        QFETCH(QString, program);
        QFETCH(QString, openLine);
        QFETCH(QString, runLine);
        const QString entry = desktopEntryText(program);
        QCOMPARE(execLine(entry, 1), openLine);
        QCOMPARE(execLine(entry, 2), runLine);
        QVERIFY(entry.contains(u"\n[Desktop Action Ausfuehren]\nName=Ausführen\n"_s));
        const QString runEntry = runEntryText(program);
        QCOMPARE(execLine(runEntry, 1), runLine);
        QVERIFY(runEntry.contains(u"\nName=Sicherung ausführen\n"_s));
        // Keeps the run entry out of the menus while it can still be offered for a file.
        QVERIFY(runEntry.contains(u"\nNoDisplay=true\n"_s));
        QTemporaryDir dir;
        for (const QString &text : {entry, runEntry}) {
            const QString path = dir.filePath(u"packwart.desktop"_s);
            TestFiles::writeFile(path, text.toUtf8());
            const ToolResult check = runTool(u"desktop-file-validate"_s, {path}, dir.path());
            // The validator can print warnings and still exit with 0, so its output has to be
            // empty too.
            QCOMPARE(check.exitCode, 0);
            QCOMPARE(check.out, QString());
        }
    }
};

// Starts without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestFileAssociation)
#include "tst_fileassociation.moc"
