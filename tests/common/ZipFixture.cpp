/*
 * Builds archives by running outside tools, and lists what an extraction left on disk. Python()
 * and MakeHostile() go through Run(), MakeManyEntries() through Python(), so a tool that is
 * missing, fails or hangs comes back as false. ScriptedCallbacks takes the user's place during an
 * extraction: it logs a question first and then answers from its lists.
 */
#include "common/ZipFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace ZipFixture {

bool Run(const QString &program, const QStringList &arguments, const QString &folder,
         const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // The tool's error messages go straight to the test's own standard error.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    process.write(input);
    // Signals the end of input; a program that reads until then would otherwise wait for the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return false;
    process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool Python(const QString &code, const QStringList &arguments, const QString &folder)
{
    return Run(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code} + arguments,
               folder);
}

bool MakeManyEntries(const QString &archive, int count)
{
    // A folder's entry comes before its first file: a count of 250 writes 250 files and the
    // folders d000/, d001/ and d002/, 253 entries in all.
    const QString code = QStringLiteral(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for i in range(int(sys.argv[2])):\n"
        "        if i % 100 == 0:\n"
        "            z.writestr('d%03d/' % (i // 100), b'')\n"
        "        z.writestr('d%03d/f%06d.txt' % (i // 100, i), b'entry %d ' % i * 3)\n");
    return Python(code, {archive, QString::number(count)}, QDir::tempPath());
}

bool MakeHostile(const QString &caseName, const QString &output, const QString &outside)
{
    const QString script = QStringLiteral(PACKWART_TEST_DATA "/contents/make_hostile.py");
    return Run(QStringLiteral("python3"), {script, caseName, output, outside}, QDir::tempPath());
}

QStringList TreeBelow(const QString &folder)
{
    QStringList tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString relative = base.relativeFilePath(info.filePath());
        // Links are asked first, because isDir() follows them and a link to a folder would get
        // "/".
        if (info.isSymLink())
            relative += QLatin1Char('@');
        else if (info.isDir())
            relative += QLatin1Char('/');
        tree.append(relative);
    }
    tree.sort();
    return tree;
}

} // namespace ZipFixture

ReplaceAnswer ScriptedCallbacks::replace(const QString &targetPath)
{
    replaceAsked.append(targetPath);
    return replaceAnswers.isEmpty() ? ReplaceAnswer::Skip : replaceAnswers.takeFirst();
}

PasswordAnswer ScriptedCallbacks::password(QString &password, int bufferSize, const QString &prompt,
                                           const QString &entryName)
{
    passwordPrompts.append(prompt);
    passwordEntries.append(entryName);
    passwordBufferSizes.append(bufferSize);
    // With the script used up, the caller's password stays untouched.
    if (passwordAnswers.isEmpty())
        return PasswordAnswer::Skip;
    const auto [answer, text] = passwordAnswers.takeFirst();
    password = text;
    return answer;
}

bool ScriptedCallbacks::ServCallBk(const QString &storedName, quint64)
{
    served.append(storedName);
    // The current file is already counted: with 2, the first call returns true and the second
    // false. A negative value never stops.
    return cancelAfterFiles < 0 || served.size() < cancelAfterFiles;
}
