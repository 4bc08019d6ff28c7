#include "core/app/FileAssociation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

// The files live in a static library: the linker keeps their resource only when it is named.
static void initAssociationResource()
{
    Q_INIT_RESOURCE(association);
}

namespace {

const QString EntryName = QStringLiteral("packwart.desktop");
const QString JobFileSample = QStringLiteral("x.pwk");

QByteArray resource(const QString &name)
{
    initAssociationResource();
    QFile file(QStringLiteral(":/association/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An argument of an Exec line: quoted when it holds anything but plain characters, with the
// characters that quoting reserves escaped; then escaped once more as a desktop entry string.
QString execArgument(const QString &argument)
{
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || !plain.contains(c);
    QString text = argument;
    text.replace(QLatin1String("%"), QLatin1String("%%"));
    if (!needsQuotes)
        return text;
    QString quoted;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    return quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
}

bool writeFile(const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

void runWhenInstalled(const QString &tool, const QString &folder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (!program.isEmpty())
        (void)QProcess::execute(program, {folder});
}

} // namespace

QString DesktopEntryText(const QString &programPath)
{
    return QString::fromUtf8(resource(QStringLiteral("packwart.desktop.in")))
        .replace(QLatin1String("@PACKWART_EXEC@"), execArgument(programPath));
}

QByteArray MimePackageText()
{
    return resource(QStringLiteral("packwart-mime.xml"));
}

QByteArray ProgramIconSvg()
{
    return resource(QStringLiteral("packwart.svg"));
}

bool RegisterFileType(const QString &dataFolder, const QString &programPath)
{
    if (dataFolder.isEmpty() || programPath.isEmpty())
        return false;
    const QDir data(dataFolder);
    const QString entryPath = data.filePath(QStringLiteral("applications/") + EntryName);
    // Without any mime database the answer is an invalid type, which names no owner either.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(JobFileSample, QMimeDatabase::MatchExtension);
    const bool typeKnown = type.isValid() && !type.isDefault();
    if (typeKnown || QFileInfo::exists(entryPath) ||
        !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, EntryName).isEmpty())
        return false;
    const QString mimeFolder = data.filePath(QStringLiteral("mime"));
    const bool written =
        writeFile(mimeFolder + QStringLiteral("/packages/packwart.xml"), MimePackageText()) &&
        writeFile(data.filePath(QStringLiteral("icons/hicolor/scalable/apps/packwart.svg")),
                  ProgramIconSvg()) &&
        writeFile(entryPath, DesktopEntryText(programPath).toUtf8());
    if (!written)
        return false;
    runWhenInstalled(QStringLiteral("update-mime-database"), mimeFolder);
    runWhenInstalled(QStringLiteral("update-desktop-database"),
                     QFileInfo(entryPath).absolutePath());
    return true;
}

bool FileAssociationSwitchedOff()
{
    return qEnvironmentVariable("PACKWART_NO_FILE_ASSOCIATION") == QLatin1String("1");
}
