#include "core/zip/ZipNameResolver.h"

#include "core/util/DirectoryStream.h"
#include "core/util/SystemErrorText.h"
#include "core/util/Wildcard.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {

constexpr char Slash = '/';

bool hasWildcards(const QByteArray &text)
{
    return text.contains('*') || text.contains('?');
}

bool isHidden(const QByteArray &name)
{
    return name.startsWith('.');
}

QByteArray childPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith(Slash) ? QByteArray(folder + name) : QByteArray(folder + Slash + name);
}

// The parts of a path with "." and ".." resolved; nullopt when a ".." climbs above the start of
// a relative path (above the root, ".." stays at the root).
std::optional<QByteArrayList> plainParts(const QByteArray &path, bool absolute)
{
    QByteArrayList kept;
    for (const QByteArray &part : path.split(Slash)) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part != "..")
            kept.append(part);
        else if (kept.isEmpty() && !absolute)
            return std::nullopt;
        else if (kept.isEmpty())
            continue;
        else
            kept.removeLast();
    }
    return kept;
}

} // namespace

ZipNameResolver::ZipNameResolver(const ZipOptions &options, Sink sink, ProblemSink problem,
                                 CancelCheck cancelRequested, LinkSink linkSkipped)
    : m_options(options), m_sink(std::move(sink)), m_problem(std::move(problem)),
      m_cancelRequested(std::move(cancelRequested)), m_linkSkipped(std::move(linkSkipped))
{}

ZipNameResolver::Pattern ZipNameResolver::compilePattern(const QByteArray &text)
{
    Pattern result;
    result.text = text;
    result.wildcards = hasWildcards(text);
    const QString wildcard = QString::fromUtf8(text);
    result.full = wildcardExpression(wildcard, WildcardDialect::NameList);
    if (wildcard.endsWith(QLatin1String(".*")))
        result.withoutExtension =
            wildcardExpression(wildcard.chopped(2), WildcardDialect::NameList);
    return result;
}

bool ZipNameResolver::Pattern::matches(const QByteArray &name) const
{
    const QString decoded = QString::fromUtf8(name);
    return full.match(decoded).hasMatch() ||
           (!withoutExtension.pattern().isEmpty() && withoutExtension.match(decoded).hasMatch());
}

QList<ZipNameResolver::Found> ZipNameResolver::matchAny(const QList<Found> &entries,
                                                        const QList<Pattern> &patterns) const
{
    // An exact name wins over names that differ only in letter case.
    QList<const Pattern *> effective;
    for (const Pattern &pattern : patterns) {
        const bool exactPresent =
            !pattern.wildcards &&
            std::any_of(entries.cbegin(), entries.cend(),
                        [&](const Found &entry) { return entry.name == pattern.text; });
        if (!exactPresent)
            effective.append(&pattern);
    }
    QList<Found> result;
    for (const Found &entry : entries) {
        const bool matched =
            std::any_of(patterns.cbegin(), patterns.cend(),
                        [&](const Pattern &pattern) {
                            return !pattern.wildcards && entry.name == pattern.text;
                        }) ||
            std::any_of(effective.cbegin(), effective.cend(),
                        [&](const Pattern *pattern) { return pattern->matches(entry.name); });
        if (matched)
            result.append(entry);
    }
    return result;
}

void ZipNameResolver::resolveFolder(const QByteArray &folder, const QByteArray &storedFolder,
                                    const QByteArrayList &patterns, bool walkSubfolders)
{
    QList<Pattern> compiled;
    for (const QByteArray &text : patterns) {
        if (!text.isEmpty() && text != "." && text != "..")
            compiled.append(compilePattern(text));
    }
    m_walkPath.clear();
    struct stat st
    {
    };
    if (::stat(folder.constData(), &st) == 0)
        m_walkPath.emplace_back(st.st_dev, st.st_ino);
    walkMatching(folder, storedFolder, compiled, walkSubfolders);
}

void ZipNameResolver::walkMatching(const QByteArray &folder, const QByteArray &storedFolder,
                                   const QList<Pattern> &patterns, bool walkSubfolders)
{
    const QList<Found> entries = listFolder(folder);
    const QList<Found> matched = matchAny(entries, patterns);
    QSet<QByteArray> matchedFolders;
    for (const Found &entry : matched) {
        emitFound(entry, folder, storedFolder);
        if (entry.kind == Kind::Folder)
            matchedFolders.insert(entry.name);
    }
    if (!walkSubfolders)
        return;
    // Each folder before its subfolders; a folder a pattern matched came whole with the
    // recursion already, and a linked folder is never entered.
    for (const Found &entry : entries) {
        if (entry.kind != Kind::Folder || matchedFolders.contains(entry.name))
            continue;
        if (m_cancelRequested && m_cancelRequested())
            return;
        const QByteArray path = childPath(folder, entry.name);
        if (!enter(entry, path))
            continue;
        walkMatching(path, storedFolder + entry.name + Slash, patterns, true);
        m_walkPath.pop_back();
    }
}

bool ZipNameResolver::enter(const Found &folder, const QByteArray &path)
{
    const std::pair<dev_t, ino_t> identity{folder.device, folder.inode};
    if (std::find(m_walkPath.cbegin(), m_walkPath.cend(), identity) != m_walkPath.cend()) {
        m_problem(path, folderInsideItselfText());
        return false;
    }
    m_walkPath.push_back(identity);
    return true;
}

void ZipNameResolver::resolve(const QByteArray &name, const QByteArray &baseFolder)
{
    QByteArray trimmed = name;
    while (trimmed.size() > 1 && trimmed.endsWith(Slash))
        trimmed.chop(1);
    if (trimmed.isEmpty() || trimmed == "/")
        return;
    // The system would read such a path only up to the NUL: another file, perhaps a folder
    // that then contains itself without end.
    if (trimmed.contains('\0')) {
        m_problem(trimmed, QStringLiteral("Der Name enthält ein Nullzeichen."));
        return;
    }

    const bool absolute = trimmed.startsWith(Slash);
    if (!absolute && !baseFolder.startsWith(Slash))
        return;

    const qsizetype lastSlash = trimmed.lastIndexOf(Slash);
    const QByteArray folderPart = lastSlash < 0 ? QByteArray() : trimmed.left(lastSlash);
    const QByteArray pattern = trimmed.mid(lastSlash + 1);
    // A name must not climb out of the folder it names: with "..", "Daten/../.." could reach
    // the whole file system, and a stored name with ".." could be extracted anywhere.
    const std::optional<QByteArrayList> parts = plainParts(folderPart, absolute);
    if (!parts) {
        m_problem(absolute ? trimmed : childPath(baseFolder, trimmed),
                  QStringLiteral("Der Name führt aus dem Quellordner heraus."));
        return;
    }
    const QByteArray joined = parts->join(Slash);
    QByteArray folder;
    if (absolute)
        folder = QByteArray(1, Slash) + joined;
    else
        folder = joined.isEmpty() ? baseFolder : childPath(baseFolder, joined);
    const QByteArray storedFolder = joined.isEmpty() ? QByteArray() : joined + Slash;

    m_walkPath.clear();
    struct stat st
    {
    };
    if (::stat(folder.constData(), &st) == 0)
        m_walkPath.emplace_back(st.st_dev, st.st_ino);
    const QList<Found> found = match(folder, pattern);
    for (const Found &entry : found)
        emitFound(entry, folder, storedFolder);
}

ZipNameResolver::Found ZipNameResolver::inspect(const QByteArray &folder, const QByteArray &name,
                                                bool reportMissing, int folderFd) const
{
    Found found;
    found.name = name;
    // Relative to the open folder while it is listed: the system then resolves one name, not
    // the whole path again for every file.
    const bool relative = folderFd != AT_FDCWD;
    const QByteArray path = relative ? QByteArray() : childPath(folder, name);
    const char *target = relative ? name.constData() : path.constData();
    struct stat st
    {
    };
    if (::fstatat(folderFd, target, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name that is not there is simply not matched; anything else (no search permission
        // for the folder, a path too long) is a file we know of and cannot store.
        const int error = errno;
        if (error != ENOENT || reportMissing)
            m_problem(relative ? childPath(folder, name) : path, systemErrorText(error));
        return found;
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::fstatat(folderFd, target, &st, 0) != 0) {
        found.kind = Kind::DeadLink; // nothing we can store, but not to be passed over unseen
        return found;
    }
    if (S_ISREG(st.st_mode))
        found.kind = Kind::File;
    else if (S_ISDIR(st.st_mode))
        found.kind = link ? Kind::LinkedFolder : Kind::Folder;
    else
        return found; // socket, FIFO, device: a "system" entry, never stored
    found.size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    found.mtime = qint64(st.st_mtim.tv_sec);
    found.mode = quint32(st.st_mode & 07777);
    found.device = st.st_dev;
    found.inode = st.st_ino;
    return found;
}

QList<ZipNameResolver::Found> ZipNameResolver::listFolder(const QByteArray &folder) const
{
    const DirectoryStream dir(::opendir(folder.constData()));
    if (!dir) {
        // A folder that is not there holds nothing to miss; one that cannot be read does.
        if (errno != ENOENT && errno != ENOTDIR)
            m_problem(folder, systemErrorText(errno));
        return {};
    }
    QByteArrayList names;
    errno = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != ".." && (!isHidden(name) || m_options.systemAndHidden))
            names.append(name);
        errno = 0;
    }
    if (errno != 0)
        m_problem(folder, systemErrorText(errno));
    std::sort(names.begin(), names.end());
    QList<Found> result;
    result.reserve(names.size());
    for (const QByteArray &name : std::as_const(names)) {
        Found found = inspect(folder, name, false, ::dirfd(dir.get()));
        if (found.kind != Kind::None)
            result.append(std::move(found));
    }
    return result;
}

QList<ZipNameResolver::Found> ZipNameResolver::match(const QByteArray &folder,
                                                     const QByteArray &name) const
{
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    if (!hasWildcards(name)) {
        // An exact name wins over names that differ only in letter case.
        struct stat st
        {
        };
        if (::lstat(childPath(folder, name).constData(), &st) == 0 || errno != ENOENT) {
            Found exact = inspect(folder, name, true);
            if (exact.kind == Kind::None || (isHidden(name) && !m_options.systemAndHidden))
                return {};
            return {exact};
        }
        // The folder itself missing is no folder to list.
        if (::lstat(folder.constData(), &st) != 0 && errno == ENOENT)
            return {};
    }
    const QList<Found> entries = listFolder(folder);
    return matchAny(entries, {compilePattern(name)});
}

void ZipNameResolver::emitFound(const Found &found, const QByteArray &folder,
                                const QByteArray &storedFolder)
{
    const QByteArray path = childPath(folder, found.name);
    if (found.kind == Kind::DeadLink) {
        if (m_linkSkipped)
            m_linkSkipped(path);
        return;
    }
    ZipSourceItem item;
    item.nativePath = path;
    item.sourcePath = QString::fromUtf8(path);
    item.mtime = found.mtime;
    item.mode = found.mode;
    if (found.kind == Kind::File) {
        item.storedBytes = m_options.junkFolders ? found.name : storedFolder + found.name;
        item.storedName = QString::fromUtf8(item.storedBytes);
        item.size = found.size;
        m_sink(std::move(item));
        return;
    }
    const QByteArray storedSubfolder = storedFolder + found.name + Slash;
    if (!m_options.junkFolders) {
        item.storedBytes = storedSubfolder;
        item.storedName = QString::fromUtf8(storedSubfolder);
        item.isFolder = true;
        m_sink(std::move(item));
    }
    // A linked folder is never descended: no loops, no trees from elsewhere.
    if (found.kind != Kind::Folder || !m_options.recurse)
        return;
    if (!enter(found, path))
        return;
    walk(path, storedSubfolder);
    m_walkPath.pop_back();
}

void ZipNameResolver::walk(const QByteArray &folder, const QByteArray &storedFolder)
{
    if (m_cancelRequested && m_cancelRequested())
        return;
    const QList<Found> entries = listFolder(folder);
    for (const Found &entry : entries)
        emitFound(entry, folder, storedFolder);
}
