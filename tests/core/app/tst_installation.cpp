/*
 * Checks the packaging from the outside. One test installs the finished build into a temporary
 * prefix, compares the resulting tree with an exact list and then tries out the entries, the
 * program and the icons. The other holds the manual page against the program's own help text. Both
 * start external programs through run() and judge them by exit code and output; the build, source
 * and program paths are fixed at compile time.
 */
#include "common/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Left at its defaults, with -1, when a program did not start or exceeded the time limit.
struct Outcome
{
    int exitCode = -1;
    QString output;
};

Outcome run(const QString &program, const QStringList &args)
{
    QProcess process;
    // With both streams in one text, a failure message includes the error output, and an empty
    // output means silence on either stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Gives paths relative to the folder, so they can be compared whatever the prefix. The iterator
// promises no order, hence the sorting.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The switches a text names: "--name" and the two of the Windows form.
QStringList switchesIn(const QString &text)
{
    QStringList found;
    // The lookbehind rejects a match right after a letter, digit, underscore or hyphen, so "a--b"
    // yields nothing. A value is cut off: "--name=x" gives "--name". The word boundary lets "/h"
    // match but not "/home".
    const QRegularExpression pattern(u"(?<![\\w-])(--[a-z][a-z-]*|/a=|/h\\b)"_s);
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured(1));
    // Without duplicates and in sorted order, two lists are equal exactly when the texts name the
    // same switches, however often and in whatever order.
    found.removeDuplicates();
    found.sort();
    return found;
}

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT

private slots:
    // The tree is compared as a whole, so a file that is missing fails the test just as one that
    // is installed without being listed here.
    void installsUnderAnyPrefix()
    {
        QTemporaryDir dir;
        const QString prefix = dir.filePath(u"prefix"_s);
        const Outcome install = run(u"cmake"_s, {u"--install"_s, QStringLiteral(PACKWART_BUILD_DIR),
                                                 u"--prefix"_s, prefix});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));

        QStringList expected{u"bin/packwart"_s,
                             u"share/applications/packwart.desktop"_s,
                             u"share/applications/packwart_ausfuehren.desktop"_s,
                             u"share/icons/hicolor/scalable/apps/packwart.svg"_s,
                             u"share/mime/packages/packwart.xml"_s,
                             u"share/man/man1/packwart.1.gz"_s,
                             u"share/doc/packwart/changelog.gz"_s,
                             u"share/doc/packwart/copyright"_s,
                             u"share/metainfo/de.vandrel.packwart.metainfo.xml"_s,
                             u"share/bash-completion/completions/packwart"_s};
        for (const char *size : {"16", "32", "48", "64", "128", "256"})
            expected.append(
                u"share/icons/hicolor/%1x%1/apps/packwart.png"_s.arg(QLatin1String(size)));
        // The help pages are read from the source folder, so a new page is expected without a
        // change here.
        const QDir pages(QStringLiteral(PACKWART_SOURCE_DIR "/src/gui/help/pages"));
        for (const QString &page : pages.entryList({u"*.html"_s}))
            expected.append(u"share/doc/packwart/hilfe/"_s + page);
        // Guards against a listing that came back empty, for example because the folder has moved.
        QVERIFY(expected.contains(u"share/doc/packwart/hilfe/index.html"_s));
        expected.sort();
        QCOMPARE(filesBelow(prefix), expected);

        // The entry starts the program where it was installed, and is valid as it is.
        const QString entry = prefix + u"/share/applications/packwart.desktop"_s;
        // The prefix is known only from the install command, so the Exec line has to carry the
        // path given there, not one from the build.
        QVERIFY(TestFiles::readFile(entry).contains(
            (u"\nExec="_s + prefix + u"/bin/packwart %f\n"_s).toUtf8()));
        const Outcome valid = run(u"desktop-file-validate"_s, {entry});
        QVERIFY2(valid.exitCode == 0 && valid.output.isEmpty(), qPrintable(valid.output));
        const QString runEntry = prefix + u"/share/applications/packwart_ausfuehren.desktop"_s;
        QVERIFY(TestFiles::readFile(runEntry).contains(
            (u"\nExec="_s + prefix + u"/bin/packwart --hidden --run %f\n"_s).toUtf8()));
        const Outcome runValid = run(u"desktop-file-validate"_s, {runEntry});
        QVERIFY2(runValid.exitCode == 0 && runValid.output.isEmpty(), qPrintable(runValid.output));
        const Outcome version = run(prefix + u"/bin/packwart"_s, {u"--version"_s});
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(version.output.startsWith(u"Vandrel`s Packwart "_s), qPrintable(version.output));

        // Every PNG is the size its folder names (width and height of its header chunk).
        for (const char *size : {"16", "32", "48", "64", "128", "256"}) {
            const QByteArray png =
                TestFiles::readFile(prefix + u"/share/icons/hicolor/%1x%1/apps/packwart.png"_s.arg(
                                                 QLatin1String(size)));
            QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
            // A PNG stores its sides as four bytes, highest first. For 48 the hexadecimal text is
            // "30", padded to "00000030" and turned into the bytes 00 00 00 30.
            const QByteArray side =
                QByteArray::fromHex(QByteArray::number(atoi(size), 16).rightJustified(8, '0'));
            // Eight bytes of signature, four of chunk length and four of chunk type come first, so
            // the width starts at offset 16 and the height follows at 20. The icons are square,
            // hence the same side twice. Hexadecimal text keeps a mismatch readable.
            QCOMPARE(png.mid(16, 8).toHex(), QByteArray(side + side).toHex());
        }
    }

    // The manual page names every switch that --help names and no other, and the same exit
    // codes.
    void manualPageMatchesHelp()
    {
        const Outcome help = run(QStringLiteral(PACKWART_BINARY), {u"--help"_s});
        QCOMPARE(help.exitCode, 0);
        // Plain text, one line per paragraph, without hyphenation; groff's minus and hyphen
        // signs read as the "-" they were typed as.
        const Outcome page =
            run(u"groff"_s, {u"-man"_s, u"-Tutf8"_s, u"-P-cbou"_s, u"-rLL=1000n"_s, u"-rHY=0"_s,
                             QStringLiteral(PACKWART_SOURCE_DIR "/packaging/packwart.1")});
        QVERIFY2(page.exitCode == 0, qPrintable(page.output));
        QString text = page.output;
        text.replace(QChar(0x2212), u'-').replace(QChar(0x2010), u'-');
        // The examples further down name switches of other programs (systemctl --user).
        const QString options = text.left(text.indexOf(u"\nAUFBEWAHRUNG"_s));
        // If the heading is not found, indexOf gives -1 and left(-1) returns the whole text. The
        // sizes are then equal and the test stops here instead of comparing the wrong part.
        QVERIFY(options.size() < text.size());
        QCOMPARE(switchesIn(options), switchesIn(help.output));
        // Two empty lists would be equal as well; one known switch proves that the pattern found
        // something.
        QVERIFY(switchesIn(help.output).contains(u"--run"_s));
        // Each description has to occur in both texts. simplified() turns line breaks and runs of
        // blanks into single blanks, so wrapped or aligned text still matches.
        for (const QString &code :
             {u"alles gesichert (und verifiziert, wo verlangt)"_s,
              u"gesichert, aber mit Problemen (siehe Protokoll)"_s,
              u"Packwart-Datei nicht nutzbar"_s, u"Zip-Archiv nicht geschrieben"_s,
              u"abgebrochen"_s, u"alles extrahiert"_s,
              u"Zip-Archiv nicht lesbar oder Zielordner nicht nutzbar"_s}) {
            QVERIFY2(help.output.simplified().contains(code), qPrintable(code));
            QVERIFY2(text.simplified().contains(code), qPrintable(code));
        }
    }
};

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
