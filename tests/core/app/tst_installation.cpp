#include "common/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Outcome
{
    int exitCode = -1;
    QString output;
};

Outcome run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT

private slots:
    void installsUnderAnyPrefix()
    {
        QTemporaryDir dir;
        const QString prefix = dir.filePath(u"prefix"_s);
        const Outcome install = run(u"cmake"_s, {u"--install"_s, QStringLiteral(PACKWART_BUILD_DIR),
                                                 u"--prefix"_s, prefix});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));

        QStringList expected{u"bin/packwart"_s, u"share/applications/packwart.desktop"_s,
                             u"share/icons/hicolor/scalable/apps/packwart.svg"_s,
                             u"share/mime/packages/packwart.xml"_s};
        const QDir pages(QStringLiteral(PACKWART_SOURCE_DIR "/src/gui/help/pages"));
        for (const QString &page : pages.entryList({u"*.html"_s}))
            expected.append(u"share/doc/packwart/hilfe/"_s + page);
        QVERIFY(expected.contains(u"share/doc/packwart/hilfe/index.html"_s));
        expected.sort();
        QCOMPARE(filesBelow(prefix), expected);

        // The entry starts the program where it was installed, and is valid as it is.
        const QString entry = prefix + u"/share/applications/packwart.desktop"_s;
        QVERIFY(TestFiles::readFile(entry).contains(
            (u"\nExec="_s + prefix + u"/bin/packwart %f\n"_s).toUtf8()));
        const Outcome valid = run(u"desktop-file-validate"_s, {entry});
        QVERIFY2(valid.exitCode == 0 && valid.output.isEmpty(), qPrintable(valid.output));
        const Outcome version = run(prefix + u"/bin/packwart"_s, {u"--version"_s});
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(version.output.startsWith(u"Vandrel`s Packwart "_s), qPrintable(version.output));
    }
};

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
