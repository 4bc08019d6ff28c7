#include "core/app/FileAssociation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

// The files live in a static library: the linker keeps their resource only when it is named.
static void initAssociationResource()
{
    Q_INIT_RESOURCE(association);
}

namespace {

const QString EntryName = QStringLiteral("packwart.desktop");
// Named to sort after the first entry: without a chosen default, desktops start the first entry
// of a type, and a double click must open a job file, not run it.
const QString RunEntryName = QStringLiteral("packwart_ausfuehren.desktop");
const QString MimePackage = QStringLiteral("mime/packages/packwart.xml");
const QString IconPath = QStringLiteral("icons/hicolor/scalable/apps/packwart.svg");
const QString JobFileSample = QStringLiteral("x.pwk");
// What the program writes into the user's folder carries this mark, so that it knows its own
// files from the user's and can take them back once the package's system-wide ones exist.
const QByteArray EntryMark = "X-Packwart-Benutzereintrag=true";
const QByteArray MimeMark = "<!-- X-Packwart-Benutzereintrag -->";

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

QString entryText(const QString &templateName, const QString &programPath)
{
    return QString::fromUtf8(resource(templateName))
        .replace(QLatin1String("@PACKWART_EXEC@"), execArgument(programPath));
}

// The mark goes right below the group header, into the group every reader looks at.
QByteArray markedEntry(const QString &entry)
{
    QByteArray text = entry.toUtf8();
    const qsizetype lineEnd = text.indexOf('\n');
    return text.insert(lineEnd + 1, EntryMark + '\n');
}

QByteArray markedMimePackage()
{
    QByteArray text = mimePackageText();
    const qsizetype lineEnd = text.indexOf('\n');
    return text.insert(lineEnd + 1, MimeMark + '\n');
}

bool holds(const QString &path, const QByteArray &mark)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(mark);
}

// The desktop entry of an installed package: one in the data folders of the system, not in
// the user's.
bool systemEntryExists(const QString &userDataFolder)
{
    const QString user = QDir::cleanPath(userDataFolder);
    for (const QString &folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (QDir::cleanPath(folder) != user &&
            QFileInfo::exists(folder + QStringLiteral("/applications/") + EntryName))
            return true;
    return false;
}

// Takes back what the program once wrote for this user, and only that: a user entry without
// the mark is the user's own and stays.
void removeUserAssociation(const QDir &data)
{
    bool entryRemoved = false;
    for (const QString &name : {EntryName, RunEntryName}) {
        const QString path = data.filePath(QStringLiteral("applications/") + name);
        if (holds(path, EntryMark) && QFile::remove(path))
            entryRemoved = true;
    }
    const QString mimePath = data.filePath(MimePackage);
    const bool mimeRemoved = holds(mimePath, MimeMark) && QFile::remove(mimePath);
    const QString iconPath = data.filePath(IconPath);
    QFile icon(iconPath);
    if ((entryRemoved || mimeRemoved) && icon.open(QIODevice::ReadOnly) &&
        icon.readAll() == programIconSvg()) {
        icon.close();
        (void)QFile::remove(iconPath);
    }
    if (mimeRemoved)
        runWhenInstalled(QStringLiteral("update-mime-database"),
                         data.filePath(QStringLiteral("mime")));
    if (entryRemoved)
        runWhenInstalled(QStringLiteral("update-desktop-database"),
                         data.filePath(QStringLiteral("applications")));
}

} // namespace

QString desktopEntryText(const QString &programPath)
{
    return entryText(QStringLiteral("packwart.desktop.in"), programPath);
}

QString runEntryText(const QString &programPath)
{
    return entryText(QStringLiteral("packwart_ausfuehren.desktop.in"), programPath);
}

bool programPathFitsDesktopEntry(const QString &programPath)
{
    // A line break would end the Exec line and start one of the path's choosing; no other
    // control character has a place in an entry either.
    return std::none_of(programPath.cbegin(), programPath.cend(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QByteArray mimePackageText()
{
    return resource(QStringLiteral("packwart-mime.xml"));
}

QByteArray programIconSvg()
{
    return resource(QStringLiteral("packwart.svg"));
}

bool RegisterFileType(const QString &dataFolder, const QString &programPath)
{
    if (dataFolder.isEmpty() || programPath.isEmpty() || !programPathFitsDesktopEntry(programPath))
        return false;
    const QDir data(dataFolder);
    // The user's entry would hide the package's: once the package is installed, the program's
    // own user files give way to it.
    if (systemEntryExists(dataFolder)) {
        removeUserAssociation(data);
        return false;
    }
    const QString entryPath = data.filePath(QStringLiteral("applications/") + EntryName);
    // Without any mime database the answer is an invalid type, which names no owner either.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(JobFileSample, QMimeDatabase::MatchExtension);
    const bool typeKnown = type.isValid() && !type.isDefault();
    if (typeKnown || QFileInfo::exists(entryPath))
        return false;
    const QString mimeFolder = data.filePath(QStringLiteral("mime"));
    const bool written = writeFile(data.filePath(MimePackage), markedMimePackage()) &&
                         writeFile(data.filePath(IconPath), programIconSvg()) &&
                         writeFile(data.filePath(QStringLiteral("applications/") + RunEntryName),
                                   markedEntry(runEntryText(programPath))) &&
                         writeFile(entryPath, markedEntry(desktopEntryText(programPath)));
    if (!written)
        return false;
    runWhenInstalled(QStringLiteral("update-mime-database"), mimeFolder);
    runWhenInstalled(QStringLiteral("update-desktop-database"),
                     QFileInfo(entryPath).absolutePath());
    return true;
}

bool fileAssociationSwitchedOff()
{
    return qEnvironmentVariable("PACKWART_NO_FILE_ASSOCIATION") == QLatin1String("1");
}
