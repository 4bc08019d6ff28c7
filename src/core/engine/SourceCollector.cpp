#include "core/engine/SourceCollector.h"

#include "core/model/TSourceFile.h"
#include "core/model/TSourceFolder.h"
#include "core/util/PathUtils.h"
#include "core/zip/DirectoryStream.h"
#include "core/util/SystemErrorText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString AllFilesPattern = QStringLiteral("*.*");

// The root folder of the file system, which stands for the drive root of full paths.
const QByteArray RootFolder = QFile::encodeName(QString(PathDelimiter));
constexpr char Separator = '/';

QString notFoundText()
{
    return QStringLiteral("Quelle nicht gefunden");
}

QString unreadableFolderText(int error)
{
    return QStringLiteral("Ordner kann nicht gelesen werden: %1").arg(SystemErrorText(error));
}

// A folder path without trailing separator; the root stays "/".
QByteArray folderPath(const QString &path)
{
    const QString trimmed = ExcludeTrailingChar(path, PathDelimiter);
    return trimmed.isEmpty() ? RootFolder : QFile::encodeName(trimmed);
}

QByteArray childPath(const QByteArray &folder, const QByteArray &name)
{
    return folder == RootFolder ? QByteArray(folder + name) : QByteArray(folder + Separator + name);
}

QByteArray withSeparator(const QByteArray &folder)
{
    return folder.endsWith(Separator) ? folder : QByteArray(folder + Separator);
}

QByteArrayList encodedTokens(const QStringList &tokens)
{
    QByteArrayList encoded;
    encoded.reserve(tokens.size());
    for (const QString &token : tokens)
        encoded.append(QFile::encodeName(token));
    return encoded;
}

} // namespace

SourceCollector::SourceCollector(ZipOptions &options, ArchiveCall archive,
                                 CancelCheck cancelRequested, ProblemReport problem)
    : m_options(options), m_archive(std::move(archive)),
      m_cancelRequested(std::move(cancelRequested)), m_problem(std::move(problem))
{}

void SourceCollector::report(const QByteArray &nativePath, const QString &reason) const
{
    if (m_problem)
        m_problem(nativePath, reason);
}

QStringList SourceCollector::WildcardTokens(const QString &wildcards)
{
    QStringList tokens;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= wildcards.size(); ++i) {
        const bool separator = i == wildcards.size() || wildcards[i].unicode() <= 0x20;
        if (separator && start >= 0) {
            tokens.append(wildcards.mid(start, i - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    return tokens;
}

bool SourceCollector::ZipFolderSource(const TSourceFolder &source)
{
    const QByteArray folder = folderPath(source.Path);
    const bool walk = !source.AllFiles && !source.Wildcards.isEmpty();
    m_options.junkFolders = false;
    m_options.recurse = source.Recursive;
    m_options.systemAndHidden = source.SysAndHidden;
    struct stat st
    {
    };
    if (!folder.startsWith(Separator) || folder.contains('\0') ||
        ::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        report(folder, notFoundText());
        return false;
    }
    m_walkPath.assign(1, {st.st_dev, st.st_ino});
    if (!walk)
        return zipOneFolder({QFile::encodeName(AllFilesPattern)}, folder, source.FullPaths, folder);
    const QByteArrayList tokens = encodedTokens(WildcardTokens(source.Wildcards));
    if (!source.Recursive)
        return zipOneFolder(tokens, folder, source.FullPaths, folder);
    // The source folder itself unreadable is the same problem as a missing one: reported,
    // nothing below it can be reached.
    if (::access(folder.constData(), R_OK | X_OK) != 0) {
        report(folder, unreadableFolderText(errno));
        return false;
    }
    zipFolderTree(tokens, folder, source.FullPaths, folder);
    return true;
}

bool SourceCollector::zipOneFolder(const QByteArrayList &tokens, const QByteArray &currentFolder,
                                   bool fullPaths, const QByteArray &sourceFolder)
{
    // The names are meant for this folder: when it cannot be entered they must match nothing
    // rather than whatever lies elsewhere, and the user must hear of it.
    if (::access(currentFolder.constData(), R_OK | X_OK) != 0) {
        report(currentFolder, unreadableFolderText(errno));
        return false;
    }

    ZipCall call;
    call.baseFolder = fullPaths ? RootFolder : sourceFolder;
    m_rootPrefix =
        fullPaths ? QString(PathDelimiter) : QFile::decodeName(withSeparator(sourceFolder));
    const QByteArray subPath = currentFolder == sourceFolder
                                   ? QByteArray()
                                   : currentFolder.mid(withSeparator(sourceFolder).size());
    call.rootPrefix = m_rootPrefix;
    call.names.reserve(tokens.size());
    for (const QByteArray &token : tokens) {
        if (fullPaths)
            call.names.append(childPath(currentFolder, token));
        else if (!subPath.isEmpty())
            call.names.append(subPath + Separator + token);
        else
            call.names.append(token);
    }
    call.options = m_options;
    m_archive(call);
    return true;
}

void SourceCollector::zipFolderTree(const QByteArrayList &tokens, const QByteArray &currentFolder,
                                    bool fullPaths, const QByteArray &sourceFolder)
{
    if (!zipOneFolder(tokens, currentFolder, fullPaths, sourceFolder) || cancelRequested())
        return;
    // Hidden folders are never entered, whatever the source says about hidden files, and a
    // linked folder never is either: no loops, no trees from elsewhere.
    QList<std::pair<QByteArray, std::pair<dev_t, ino_t>>> subfolders;
    {
        const DirectoryStream dir(::opendir(currentFolder.constData()));
        if (!dir) {
            report(currentFolder, unreadableFolderText(errno));
            return;
        }
        while (const dirent *entry = ::readdir(dir.get())) {
            const QByteArray name(entry->d_name);
            if (name.startsWith('.'))
                continue;
            const QByteArray path = childPath(currentFolder, name);
            struct stat st
            {
            };
            if (::lstat(path.constData(), &st) != 0) {
                report(path, unreadableFolderText(errno));
                continue;
            }
            if (S_ISDIR(st.st_mode))
                subfolders.append({name, {st.st_dev, st.st_ino}});
        }
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const auto &[name, identity] : std::as_const(subfolders)) {
        const QByteArray path = childPath(currentFolder, name);
        if (std::find(m_walkPath.cbegin(), m_walkPath.cend(), identity) != m_walkPath.cend()) {
            report(path, FolderInsideItselfText());
            continue;
        }
        m_walkPath.push_back(identity);
        zipFolderTree(tokens, path, fullPaths, sourceFolder);
        m_walkPath.pop_back();
        if (cancelRequested())
            return;
    }
}

bool SourceCollector::ZipFileSource(const TSourceFile &source)
{
    m_rootPrefix = source.FullPaths ? QString(PathDelimiter) : SplitPath(source.Path).folder;
    m_options.junkFolders = !source.FullPaths;
    const QByteArray path = QFile::encodeName(source.Path);
    struct stat st
    {
    };
    const bool named = path.startsWith(Separator) && !path.contains('\0');
    if (!named || ::stat(path.constData(), &st) != 0) {
        report(
            path,
            named && errno != ENOENT
                ? QStringLiteral("Datei kann nicht gelesen werden: %1").arg(SystemErrorText(errno))
                : notFoundText());
        return false;
    }
    ZipCall call;
    call.names = {path};
    call.baseFolder = QFile::encodeName(SplitPath(source.Path).folder);
    call.rootPrefix = m_rootPrefix;
    call.options = m_options;
    m_archive(call);
    return true;
}
