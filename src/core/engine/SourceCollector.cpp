/*
 * Turns folder and file sources into items for the sink. A folder source is checked first; its
 * wildcards are then split and given to a resolver built for that one source, whose callbacks lead
 * back to this object's sink, problem report, cancel check and link report. A file source needs no
 * resolver: its item is filled straight from stat. A source that fails its checks is reported and
 * returns false before any item is sent.
 */
#include "core/engine/SourceCollector.h"

#include "core/model/TSourceFile.h"
#include "core/model/TSourceFolder.h"
#include "core/util/PathUtils.h"
#include "core/util/SystemErrorText.h"
#include "core/zip/ZipNameResolver.h"
#include "core/zip/ZipOptions.h"

#include <QFile>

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
    return QStringLiteral("Ordner kann nicht gelesen werden: %1").arg(systemErrorText(error));
}

// A folder path without trailing separator; the root stays "/".
QByteArray folderPath(const QString &path)
{
    const QString trimmed = ExcludeTrailingChar(path, PathDelimiter);
    return trimmed.isEmpty() ? RootFolder : QFile::encodeName(trimmed);
}

QByteArray childPath(const QByteArray &folder, const QByteArray &name)
{
    // The root already ends in the separator: "/" and "etc" give "/etc", where the general form
    // would give "//etc".
    return folder == RootFolder ? QByteArray(folder + name) : QByteArray(folder + Separator + name);
}

} // namespace

SourceCollector::SourceCollector(ItemSink sink, CancelCheck cancelRequested, ProblemReport problem,
                                 LinkReport linkSkipped)
    : m_sink(std::move(sink)), m_cancelRequested(std::move(cancelRequested)),
      m_problem(std::move(problem)), m_linkSkipped(std::move(linkSkipped))
{}

void SourceCollector::report(const QByteArray &nativePath, const QString &reason) const
{
    // The problem report is optional; without one the caller still learns of the failure from the
    // false result.
    if (m_problem)
        m_problem(nativePath, reason);
}

QStringList SourceCollector::wildcardTokens(const QString &wildcards)
{
    QStringList tokens;
    qsizetype start = -1;
    // Runs one step past the last character, so that the end of the text closes an open token. For
    // "*.a *.b" the blank at 3 closes the token from 0, and the end at 7 closes the one from 4.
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

bool SourceCollector::zipFolderSource(const TSourceFolder &source)
{
    const QByteArray folder = folderPath(source.Path);
    struct stat st
    {
    };
    // A relative path would be looked up from the working directory, and a zero byte would cut the
    // path short in the system call. stat follows links, so a link to a folder passes.
    if (!folder.startsWith(Separator) || folder.contains('\0') ||
        ::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        report(folder, notFoundText());
        return false;
    }
    // The source folder itself unreadable is the same problem as a missing one: reported,
    // nothing below it can be reached.
    if (::access(folder.constData(), R_OK | X_OK) != 0) {
        report(folder, unreadableFolderText(errno));
        return false;
    }

    ZipOptions options;
    options.recurse = source.Recursive;
    options.systemAndHidden = source.SysAndHidden;
    const bool wildcards = !source.AllFiles && !source.Wildcards.isEmpty();
    // The callbacks capture this, which is fine as the resolver lives only for this call.
    ZipNameResolver resolver(
        options, [this](ZipSourceItem &&item) { m_sink(std::move(item)); },
        [this](const QByteArray &path, const QString &reason) { report(path, reason); },
        [this] { return cancelRequested(); },
        [this](const QByteArray &path) {
            if (m_linkSkipped)
                m_linkSkipped(path);
        });
    // Stored names: relative to the source folder, or with full paths the whole path without
    // its leading "/".
    const QByteArray storedFolder =
        source.FullPaths && folder != RootFolder ? folder.mid(1) + Separator : QByteArray();
    QByteArrayList patterns;
    QByteArrayList namesWithFolders;
    const QStringList tokens =
        wildcards ? wildcardTokens(source.Wildcards) : QStringList{AllFilesPattern};
    for (const QString &token : tokens) {
        const QByteArray bytes = QFile::encodeName(token);
        (bytes.contains(Separator) ? namesWithFolders : patterns).append(bytes);
    }
    resolver.resolveFolder(folder, storedFolder, patterns, wildcards && source.Recursive);
    // A wildcard that names a folder of its own ("Briefe/*.doc") is looked up there.
    for (const QByteArray &name : std::as_const(namesWithFolders)) {
        // A cancel only ends the loop: the result stays true, because it tells that the source was
        // there, not that the walk was complete.
        if (cancelRequested())
            break;
        if (source.FullPaths)
            resolver.resolve(childPath(folder, name), RootFolder);
        else
            resolver.resolve(name, folder);
    }
    return true;
}

bool SourceCollector::zipFileSource(const TSourceFile &source)
{
    const QByteArray path = QFile::encodeName(source.Path);
    struct stat st
    {
    };
    const bool named = path.startsWith(Separator) && !path.contains('\0');
    // errno has a meaning only when stat ran, so the message below tests named first.
    if (!named || ::stat(path.constData(), &st) != 0) {
        report(
            path,
            named && errno != ENOENT
                ? QStringLiteral("Datei kann nicht gelesen werden: %1").arg(systemErrorText(errno))
                : notFoundText());
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        report(path, S_ISDIR(st.st_mode)
                         ? QStringLiteral("Die Quelle ist ein Ordner, keine Datei")
                         : QStringLiteral("Die Quelle ist keine gewöhnliche Datei"));
        return false;
    }
    ZipSourceItem item;
    item.nativePath = path;
    item.sourcePath = source.Path;
    // "/srv/docs/a.txt" is stored as "srv/docs/a.txt" with full paths, else as "a.txt".
    item.storedBytes = source.FullPaths ? path.mid(1) : path.mid(path.lastIndexOf(Separator) + 1);
    item.storedName = QString::fromUtf8(item.storedBytes);
    item.size = qint64(st.st_size);
    item.mtime = qint64(st.st_mtim.tv_sec);
    // Keeps the permission, set-id and sticky bits and drops the file type.
    item.mode = quint32(st.st_mode & 07777);
    m_sink(std::move(item));
    return true;
}
