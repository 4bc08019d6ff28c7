#include "core/zip/ExtractionRoot.h"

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
bool IsSkippedPart(const QString &part, bool first)
{
    const bool drive =
        first && part.size() == 2 && part.at(1) == QLatin1Char(':') && part.at(0).isLetter();
    return part.isEmpty() || part == u"." || part == u".." || drive;
}
bool IsSkippedPart(const QByteArray &part, bool first)
{
    // Byte for character, which keeps every ASCII byte the rules look at.
    return IsSkippedPart(QString::fromLatin1(part), first);
}

// The components of a stored name below the target folder, for decoded and for raw names alike.
template <typename List> List SafeParts(const List &parts, bool usePaths)
{
    List components;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!IsSkippedPart(parts.at(i), i == 0))
            components.append(parts.at(i));
    }
    if (!usePaths && components.size() > 1)
        components = List{components.constLast()};
    return components;
}

} // namespace

bool ExtractionRoot::open(const QString &path)
{
    m_path = path;
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    m_root = FileDescriptor(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return m_root.isValid();
}

FileDescriptor ExtractionRoot::openFolder(const QStringList &components) const
{
    QByteArrayList encoded;
    encoded.reserve(components.size());
    for (const QString &component : components)
        encoded.append(QFile::encodeName(component));
    return openFolder(encoded);
}

FileDescriptor ExtractionRoot::openFolder(const QByteArrayList &components) const
{
    FileDescriptor current(::dup(m_root.get()));
    for (const QByteArray &name : components) {
        if (!current.isValid())
            break;
        FileDescriptor next = openSubfolder(current.get(), name);
        if (!next.isValid() && errno == ENOENT &&
            ::mkdirat(current.get(), name.constData(), 0777) == 0)
            next = openSubfolder(current.get(), name);
        current = std::move(next);
    }
    return current;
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

QStringList ExtractionRoot::SafeComponents(const QString &storedName, bool usePaths)
{
    QString name = storedName;
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return SafeParts(name.split(QLatin1Char('/')), usePaths);
}

QByteArrayList ExtractionRoot::SafeRawComponents(const QByteArray &storedName, bool usePaths)
{
    QByteArray name = storedName;
    for (char &c : name) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7F)
            c = '_';
    }
    return SafeParts(name.split('/'), usePaths);
}

bool ExtractionRoot::sync() const
{
    return ::syncfs(m_root.get()) == 0;
}
