#include "core/engine/SourceCollector.h"

#include "core/model/TSourceFile.h"
#include "core/model/TSourceFolder.h"
#include "core/util/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString AllFilesPattern = QStringLiteral("*.*");

// The root folder of the file system, which stands for the drive root of full paths.
const QString RootFolder = QString(PathDelimiter);

// A folder path without trailing separator; the root stays "/".
QString folderPath(const QString &path)
{
    const QString trimmed = ExcludeTrailingChar(path, PathDelimiter);
    return trimmed.isEmpty() ? RootFolder : trimmed;
}

QString childPath(const QString &folder, const QString &name)
{
    return folder == RootFolder ? QString(folder + name) : QString(folder + PathDelimiter + name);
}

} // namespace

SourceCollector::SourceCollector(ZipOptions &options, ArchiveCall archive,
                                 CancelCheck cancelRequested)
    : m_options(options), m_archive(std::move(archive)),
      m_cancelRequested(std::move(cancelRequested))
{}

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

void SourceCollector::ZipFolderSource(const TSourceFolder &source)
{
    const QString folder = folderPath(source.Path);
    const bool walk = !source.AllFiles && !source.Wildcards.isEmpty();
    m_options.junkFolders = false;
    m_options.recurse = source.Recursive;
    m_options.systemAndHidden = source.SysAndHidden;
    if (!walk) {
        zipOneFolder({AllFilesPattern}, folder, source.FullPaths, folder);
        return;
    }
    const QStringList tokens = WildcardTokens(source.Wildcards);
    if (source.Recursive)
        zipFolderTree(tokens, folder, source.FullPaths, folder);
    else
        zipOneFolder(tokens, folder, source.FullPaths, folder);
}

void SourceCollector::zipOneFolder(const QStringList &tokens, const QString &currentFolder,
                                   bool fullPaths, const QString &sourceFolder)
{
    // The names are meant for the source folder: when it cannot be entered they must match
    // nothing rather than whatever lies elsewhere.
    const QFileInfo folder(currentFolder);
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        return;

    ZipCall call;
    call.baseFolder = fullPaths ? RootFolder : sourceFolder;
    m_rootPrefix = fullPaths ? RootFolder : IncludeTrailingChar(sourceFolder, PathDelimiter);
    const QString subPath =
        currentFolder == sourceFolder
            ? QString()
            : currentFolder.mid(IncludeTrailingChar(sourceFolder, PathDelimiter).size());
    call.rootPrefix = m_rootPrefix;
    call.names.reserve(tokens.size());
    for (const QString &token : tokens) {
        if (fullPaths)
            call.names.append(childPath(currentFolder, token));
        else if (!subPath.isEmpty())
            call.names.append(subPath + PathDelimiter + token);
        else
            call.names.append(token);
    }
    call.options = m_options;
    m_archive(call);
}

void SourceCollector::zipFolderTree(const QStringList &tokens, const QString &currentFolder,
                                    bool fullPaths, const QString &sourceFolder)
{
    zipOneFolder(tokens, currentFolder, fullPaths, sourceFolder);
    if (cancelRequested())
        return;
    // Hidden folders are never entered, whatever the source says about hidden files, and a
    // linked folder never is either: no loops, no trees from elsewhere.
    const QStringList subfolders =
        QDir(currentFolder)
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : subfolders) {
        zipFolderTree(tokens, childPath(currentFolder, name), fullPaths, sourceFolder);
        if (cancelRequested())
            return;
    }
}

void SourceCollector::ZipFileSource(const TSourceFile &source)
{
    m_rootPrefix = source.FullPaths ? RootFolder : SplitPath(source.Path).folder;
    m_options.junkFolders = !source.FullPaths;
    ZipCall call;
    call.names = {source.Path};
    call.baseFolder = SplitPath(source.Path).folder;
    call.rootPrefix = m_rootPrefix;
    call.options = m_options;
    m_archive(call);
}
