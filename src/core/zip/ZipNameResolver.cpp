#include "core/zip/ZipNameResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>

namespace {

const QChar Slash = QLatin1Char('/');

bool hasWildcards(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

// Only "*" and "?" are wildcards in our name lists; brackets are ordinary characters.
QRegularExpression wildcardExpression(QString pattern)
{
    pattern.replace(QLatin1Char('['), QStringLiteral("[[]"));
    QString expression = QRegularExpression::wildcardToRegularExpression(pattern);
    return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption);
}

// The stored form of the folder part of a name: no leading "/", no "." or ".." parts (a stored
// name must never climb out of the folder it is extracted into), "/" at the end unless empty.
QString storedFolderOf(const QString &folderPart)
{
    QStringList kept;
    const QStringList parts = QDir::cleanPath(folderPart).split(Slash, Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        kept.append(part);
    }
    return kept.isEmpty() ? QString() : kept.join(Slash) + Slash;
}

bool isHidden(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

} // namespace

ZipNameResolver::ZipNameResolver(const ZipOptions &options, Sink sink, CancelCheck cancelRequested)
    : m_options(options), m_sink(std::move(sink)), m_cancelRequested(std::move(cancelRequested))
{}

void ZipNameResolver::resolve(const QString &name, const QString &baseFolder)
{
    QString trimmed = name;
    while (trimmed.size() > 1 && trimmed.endsWith(Slash))
        trimmed.chop(1);
    if (trimmed.isEmpty() || trimmed == QString(Slash))
        return;

    const bool absolute = trimmed.startsWith(Slash);
    if (!absolute) {
        const QFileInfo base(baseFolder);
        if (baseFolder.isEmpty() || !base.isAbsolute() || !base.isDir() || !base.isReadable())
            return;
    }

    const qsizetype lastSlash = trimmed.lastIndexOf(Slash);
    const QString folderPart = lastSlash < 0 ? QString() : trimmed.left(lastSlash);
    const QString pattern = trimmed.mid(lastSlash + 1);
    QString folder;
    if (absolute)
        folder = folderPart.isEmpty() ? QString(Slash) : QDir::cleanPath(folderPart);
    else
        folder =
            QDir::cleanPath(folderPart.isEmpty() ? baseFolder : baseFolder + Slash + folderPart);

    const QString storedFolder = storedFolderOf(folderPart);
    const QList<Found> found = match(folder, pattern);
    for (const Found &entry : found)
        emitFound(entry, folder, storedFolder);
}

ZipNameResolver::Found ZipNameResolver::inspect(const QString &folder, const QString &name)
{
    Found found;
    found.name = name;
    const QByteArray path = QFile::encodeName(folder + Slash + name);
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        return found;
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::stat(path.constData(), &st) != 0)
        return found; // a dangling link is nothing we can store
    if (S_ISREG(st.st_mode))
        found.kind = Kind::File;
    else if (S_ISDIR(st.st_mode))
        found.kind = link ? Kind::LinkedFolder : Kind::Folder;
    else
        return found; // socket, FIFO, device: a "system" entry, never stored
    found.size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    found.mtime = qint64(st.st_mtim.tv_sec);
    found.mode = quint32(st.st_mode & 07777);
    return found;
}

QList<ZipNameResolver::Found> ZipNameResolver::listFolder(const QString &folder) const
{
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    QList<Found> result;
    result.reserve(names.size());
    for (const QString &name : std::as_const(names)) {
        if (isHidden(name) && !m_options.systemAndHidden)
            continue;
        Found found = inspect(folder, name);
        if (found.kind != Kind::None)
            result.append(std::move(found));
    }
    return result;
}

QList<ZipNameResolver::Found> ZipNameResolver::match(const QString &folder,
                                                     const QString &pattern) const
{
    if (pattern.isEmpty() || pattern == QLatin1String(".") || pattern == QLatin1String(".."))
        return {};
    if (!hasWildcards(pattern)) {
        // An exact name wins over names that differ only in letter case.
        Found exact = inspect(folder, pattern);
        if (exact.kind != Kind::None)
            return (isHidden(pattern) && !m_options.systemAndHidden) ? QList<Found>()
                                                                     : QList<Found>{exact};
    }
    // "x.*" also matches "x", as "*.*" matches every name.
    const QRegularExpression full = wildcardExpression(pattern);
    const bool dotStar = pattern.endsWith(QLatin1String(".*"));
    const QRegularExpression withoutExtension =
        dotStar ? wildcardExpression(pattern.chopped(2)) : QRegularExpression();
    QList<Found> result;
    const QList<Found> entries = listFolder(folder);
    for (const Found &entry : entries) {
        if (full.match(entry.name).hasMatch() ||
            (dotStar && withoutExtension.match(entry.name).hasMatch()))
            result.append(entry);
    }
    return result;
}

void ZipNameResolver::emitFound(const Found &found, const QString &folder,
                                const QString &storedFolder)
{
    const QString path = folder == QString(Slash) ? QString(folder + found.name)
                                                  : QString(folder + Slash + found.name);
    if (found.kind == Kind::File) {
        ZipSourceItem item;
        item.storedName = m_options.junkFolders ? found.name : storedFolder + found.name;
        item.sourcePath = path;
        item.size = found.size;
        item.mtime = found.mtime;
        item.mode = found.mode;
        m_sink(std::move(item));
        return;
    }
    if (!m_options.junkFolders) {
        ZipSourceItem item;
        item.storedName = storedFolder + found.name + Slash;
        item.sourcePath = path;
        item.isFolder = true;
        item.mtime = found.mtime;
        item.mode = found.mode;
        m_sink(std::move(item));
    }
    // A linked folder is never descended: no loops, no trees from elsewhere.
    if (found.kind == Kind::Folder && m_options.recurse)
        walk(path, storedFolder + found.name + Slash);
}

void ZipNameResolver::walk(const QString &folder, const QString &storedFolder)
{
    if (m_cancelRequested && m_cancelRequested())
        return;
    const QList<Found> entries = listFolder(folder);
    for (const Found &entry : entries)
        emitFound(entry, folder, storedFolder);
}
