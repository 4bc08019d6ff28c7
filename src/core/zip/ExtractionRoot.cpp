/*
 * Walks and creates folders below one target folder through descriptors, and turns stored names
 * into components fit for that walk. open() must come first, since every walk starts at m_root.
 * openFolder() then reuses the part of the last chain that the new path shares, and records each
 * folder it makes. removeUnusedFolders() later goes through that record and tries to remove what
 * keepFolder() did not mark.
 */
#include "core/zip/ExtractionRoot.h"

#include "core/zip/PendingFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>

namespace {

FileDescriptor openSubfolder(int parent, const QByteArray &name)
{
    // O_NOFOLLOW makes a link in place of a folder fail instead of leading elsewhere.
    return FileDescriptor(
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Parts that name no folder below the target: empty, ".", "..", and a leading drive ("C:").
bool isSkippedPart(const QString &part, bool first)
{
    const bool drive =
        first && part.size() == 2 && part.at(1) == QLatin1Char(':') && part.at(0).isLetter();
    return part.isEmpty() || part == u"." || part == u".." || drive;
}
bool isSkippedPart(const QByteArray &part, bool first)
{
    // Byte for character, which keeps every ASCII byte the rules look at.
    return isSkippedPart(QString::fromLatin1(part), first);
}

// The components of a stored name below the target folder, for decoded and for raw names alike.
template <typename List> List safeParts(const List &parts, bool usePaths)
{
    // "C:/a/../b.txt" gives a and b.txt: ".." is dropped, not resolved, so a stays. A drive counts
    // only as the first part, so "a/C:" keeps both.
    List components;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!isSkippedPart(parts.at(i), i == 0))
            components.append(parts.at(i));
    }
    // The size check also keeps an empty list away from constLast().
    if (!usePaths && components.size() > 1)
        components = List{components.constLast()};
    return components;
}

} // namespace

bool ExtractionRoot::open(const QString &path)
{
    m_path = path;
    // The cached descriptors belong to the folder opened before; kept, they would lead
    // openFolder() back into it.
    m_chainNames.clear();
    m_chain.clear();
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    m_created.clear();
    m_wanted.clear();
    m_cleared.clear();
    m_root = FileDescriptor(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_root.isValid())
        return false;
    // Done here because openFolder() clears only the folders below the root.
    PendingFile::removeLeftovers(m_root.get());
    return true;
}

int ExtractionRoot::openFolder(const QByteArrayList &components, qsizetype count)
{
    // After a/b/c, a request for a/b/d keeps a and b and opens only d.
    qsizetype kept = 0;
    const qsizetype cached = qMin(count, m_chainNames.size());
    while (kept < cached && m_chainNames.at(kept) == components.at(kept))
        ++kept;
    // Names and descriptors are cut to the same length, since index i in one stands for index i in
    // the other.
    m_chainNames.resize(kept);
    m_chain.resize(size_t(kept));
    for (qsizetype i = kept; i < count; ++i) {
        const int parent = i == 0 ? m_root.get() : m_chain.back().get();
        const QByteArray &name = components.at(i);
        FileDescriptor next = openSubfolder(parent, name);
        const QByteArray key = components.first(i + 1).join('/');
        if (next.isValid()) {
            if (!m_cleared.contains(key)) {
                PendingFile::removeLeftovers(next.get());
                m_cleared.insert(key);
            }
        } else if (errno == ENOENT && ::mkdirat(parent, name.constData(), 0777) == 0) {
            // Opened with O_NOFOLLOW as well, so a link put there since mkdirat fails. A folder
            // just made holds no leftovers, so it counts as cleared without a scan.
            next = openSubfolder(parent, name);
            m_created.append(key);
            m_cleared.insert(key);
        }
        // The chain still holds the components opened so far, and the next call can reuse them.
        if (!next.isValid())
            return -1;
        m_chainNames.append(name);
        m_chain.push_back(std::move(next));
    }
    return count == 0 ? m_root.get() : m_chain.back().get();
}

void ExtractionRoot::keepFolder(const QByteArrayList &components)
{
    m_wanted.insert(components.join('/'));
}

void ExtractionRoot::removeUnusedFolders()
{
    // openFolder() must not hand out a cached descriptor of a folder removed below.
    m_chainNames.clear();
    m_chain.clear();
    // Parents are recorded before their subfolders, so going backwards tries a/b before a.
    for (qsizetype i = m_created.size(); i-- > 0;) {
        const QByteArray &key = m_created.at(i);
        if (m_wanted.contains(key))
            continue;
        const QByteArrayList components = key.split('/');
        // Walked again without making anything: a folder gone meanwhile ends the walk.
        FileDescriptor parent;
        int folder = m_root.get();
        for (qsizetype c = 0; c + 1 < components.size() && folder >= 0; ++c) {
            // The right side runs before the assignment, so the old parent is still open while its
            // subfolder is looked up in it.
            parent = openSubfolder(folder, components.at(c));
            folder = parent.get();
        }
        // Fails, as it should, for a folder that holds anything.
        if (folder >= 0)
            ::unlinkat(folder, components.constLast().constData(), AT_REMOVEDIR);
    }
    m_created.clear();
}

std::optional<struct stat> ExtractionRoot::existing(int folder, const QByteArray &name)
{
    struct stat status
    {
    };
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

QStringList ExtractionRoot::safeComponents(const QString &storedName, bool usePaths)
{
    QString name = storedName;
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return safeParts(name.split(QLatin1Char('/')), usePaths);
}

QByteArrayList ExtractionRoot::safeRawComponents(const QByteArray &storedName, bool usePaths)
{
    QByteArray name = storedName;
    // char may be signed; without the cast a byte such as 0xC3 would be negative and count as a
    // control character.
    for (char &c : name) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7F)
            c = '_';
    }
    return safeParts(name.split('/'), usePaths);
}

bool ExtractionRoot::sync() const
{
    // Flushes the whole file system that holds the folder, not just this extraction's files.
    return ::syncfs(m_root.get()) == 0;
}
