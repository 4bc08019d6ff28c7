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
    FileDescriptor current(::dup(m_root.get()));
    for (const QString &component : components) {
        if (!current.isValid())
            break;
        const QByteArray name = QFile::encodeName(component);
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
    QStringList components;
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        const bool drive =
            i == 0 && part.size() == 2 && part.at(1) == QLatin1Char(':') && part.at(0).isLetter();
        if (part == QLatin1String(".") || part == QLatin1String("..") || drive)
            continue;
        components.append(part);
    }
    if (!usePaths && components.size() > 1)
        components = QStringList{components.constLast()};
    return components;
}
