#include "gui/util/FileTypeCache.h"

#include <QDir>
#include <QStandardPaths>

static void initFileTypeResources()
{
    // The icons live in a static library: without this call the linker drops them.
    Q_INIT_RESOURCE(filetypeicons);
}

namespace {

const int smallIconSize = 16;
const int largeIconSize = 32;

// A fresh machine or a session without a desktop names no icon theme (or only the bare
// "hicolor", which holds no type icons). Type icons then come from Adwaita, which the set-up
// installs; a theme the user chose is kept and only backed by Adwaita. Adwaita is named as the
// theme only while type icons are looked up and drawn: named for good, it would also change
// the button icons of every dialog opened after the first survey or contents listing.
class TypeIconTheme
{
public:
    TypeIconTheme()
    {
        addSystemSearchPaths();
        const QString adwaita = QStringLiteral("Adwaita");
        const QString theme = QIcon::themeName();
        if (theme.isEmpty() || theme == QLatin1String("hicolor")) {
            QIcon::setThemeName(adwaita);
            m_switched = true;
        } else if (QIcon::fallbackThemeName().isEmpty() ||
                   QIcon::fallbackThemeName() == QLatin1String("hicolor")) {
            QIcon::setFallbackThemeName(adwaita);
        }
    }
    ~TypeIconTheme()
    {
        // Back to the theme the system names. Naming its "hicolor" ourselves would not be the
        // same: Qt then takes the standard button icons from the fallback theme.
        if (m_switched)
            QIcon::setThemeName(QString());
    }
    TypeIconTheme(const TypeIconTheme &) = delete;
    TypeIconTheme &operator=(const TypeIconTheme &) = delete;

private:
    static void addSystemSearchPaths()
    {
        static const bool added = [] {
            QStringList searchPaths = QIcon::themeSearchPaths();
            const QStringList systemPaths =
                QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                          QStringLiteral("icons"), QStandardPaths::LocateDirectory);
            for (const QString &path : systemPaths) {
                if (!searchPaths.contains(path))
                    searchPaths.append(path);
            }
            QIcon::setThemeSearchPaths(searchPaths);
            return true;
        }();
        Q_UNUSED(added);
    }

    bool m_switched = false;
};

const QIcon &ownGenericFileIcon()
{
    static const QIcon icon = [] {
        QIcon made;
        made.addFile(QStringLiteral(":/packwart/icons/generic-file-16.png"));
        made.addFile(QStringLiteral(":/packwart/icons/generic-file-32.png"));
        return made;
    }();
    return icon;
}

// The first of the names the icon theme has, else our own generic file icon.
QIcon themedIcon(const QStringList &names)
{
    for (const QString &name : names) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return ownGenericFileIcon();
}

// An icon list entry of exactly one size, as the two icon lists hold them.
QIcon ofSize(const QIcon &icon, int size)
{
    // A theme may hand out its nearest size (24 for 32); the lists hold exact sizes.
    QPixmap pixmap = icon.pixmap(size, size);
    if (pixmap.size() != QSize(size, size))
        pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QIcon sized;
    sized.addPixmap(pixmap);
    return sized;
}

} // namespace

FileTypeCache::FileTypeCache(RegistrationLookup lookup) : m_lookup(std::move(lookup))
{
    InitFileTypes();
}

FileTypeCache &FileTypeCache::shared()
{
    static FileTypeCache cache;
    return cache;
}

void FileTypeCache::InitFileTypes()
{
    initFileTypeResources();
    const TypeIconTheme theme;
    m_genericFileIcon = addIcon(themedIcon({QStringLiteral("application-x-generic")}));
    m_applicationIcon = addIcon(themedIcon({QStringLiteral("application-x-executable")}));
    m_replaceIcon = addIcon(themedIcon({QStringLiteral("document-save-as")}));
    const QString exe = QStringLiteral(".exe");
    m_cache.insert(exe.toCaseFolded(),
                   TFileTypeInfo{exe, QStringLiteral("Anwendung"), m_applicationIcon});
}

int FileTypeCache::addIcon(const QIcon &icon)
{
    m_smallIcons.append(ofSize(icon, smallIconSize));
    m_largeIcons.append(ofSize(icon, largeIconSize));
    return int(m_smallIcons.size() - 1);
}

const TFileTypeInfo *FileTypeCache::find(const QString &extension) const
{
    const auto it = m_cache.constFind(extension.toCaseFolded());
    return it == m_cache.cend() ? nullptr : &it.value();
}

const TFileTypeInfo *FileTypeCache::lookup(const QString &extension)
{
    if (const TFileTypeInfo *cached = find(extension))
        return cached;
    const std::optional<FileTypeRegistration> registration =
        m_lookup ? m_lookup(extension) : std::nullopt;
    if (!registration)
        return nullptr;
    const TypeIconTheme theme; // also while addIcon draws the sizes the lists keep
    const int index = addIcon(themedIcon(registration->iconNames));
    const auto it = m_cache.insert(extension.toCaseFolded(),
                                   TFileTypeInfo{extension, registration->description, index});
    return &it.value();
}

int FileTypeCache::GetFileType(const QString &extension, QString &description)
{
    if (const TFileTypeInfo *info = lookup(extension)) {
        description = info->Description;
        return info->IconIndex;
    }
    description = unregisteredTypeDescription(extension);
    return m_genericFileIcon;
}

int FileTypeCache::GetFileTypeIcon(const QString &extension)
{
    const TFileTypeInfo *info = lookup(extension);
    return info ? info->IconIndex : m_genericFileIcon;
}
