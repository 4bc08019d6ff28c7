#pragma once

#include "core/contents/FileTypeRegistration.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// One file type the system knows, as the cache keeps it.
struct TFileTypeInfo
{
    QString Ext; // with its dot, spelled as first asked for
    QString Description;
    int IconIndex = -1; // into SmallIcons() and LargeIcons()
};

// Type descriptions and icons of file extensions. Every type found is cached with its icon, so a
// listing of many entries of few types asks the system once per type; a type the system does not
// know is never cached. SmallIcons() (16 pixels) and LargeIcons() (32 pixels) always grow
// together, so an icon index names the same picture in both.
class FileTypeCache
{
public:
    using RegistrationLookup =
        std::function<std::optional<FileTypeRegistration>(const QString &extension)>;

    // The lookup is the system's MIME database unless a test hands in another.
    explicit FileTypeCache(RegistrationLookup lookup = lookupFileTypeRegistration);
    FileTypeCache(const FileTypeCache &) = delete;
    FileTypeCache &operator=(const FileTypeCache &) = delete;

    // The program's one cache, made on first use (needs a QGuiApplication).
    static FileTypeCache &shared();

    // Description and icon index of the extension (with its dot, any case); for an unknown type
    // "Datei " + the upper-cased extension and GenericFileIcon().
    int GetFileType(const QString &extension, QString &description);
    int GetFileTypeIcon(const QString &extension);

    const QList<QIcon> &SmallIcons() const { return m_smallIcons; }
    const QList<QIcon> &LargeIcons() const { return m_largeIcons; }
    int GenericFileIcon() const { return m_genericFileIcon; }
    int ApplicationIcon() const { return m_applicationIcon; }
    // The picture of the overwrite prompt.
    int ReplaceIcon() const { return m_replaceIcon; }

    // The cached type of the extension (without regard to case), nullptr when none is cached.
    const TFileTypeInfo *find(const QString &extension) const;
    qsizetype cachedTypeCount() const { return m_cache.size(); }

private:
    void InitFileTypes();
    int addIcon(const QIcon &icon);
    const TFileTypeInfo *lookup(const QString &extension);

    RegistrationLookup m_lookup;
    QMap<QString, TFileTypeInfo> m_cache; // keyed by the case-folded extension, so kept sorted
    QList<QIcon> m_smallIcons;
    QList<QIcon> m_largeIcons;
    int m_genericFileIcon = -1;
    int m_applicationIcon = -1;
    int m_replaceIcon = -1;
};
