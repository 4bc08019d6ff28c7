#pragma once

#include "core/contents/TZipEntry.h"

#include <QHash>
#include <QString>
#include <QStringView>

// Finds the first entry (in the order added) whose key, its stored path or its name, equals a
// text without regard to case, preferring the first entry spelled exactly so: file systems here
// are case-sensitive, so an exact match wins over one that differs in case only.
class CaseInsensitiveIndex
{
public:
    enum class Key
    {
        StoredPath,
        Name
    };

    explicit CaseInsensitiveIndex(Key key) : m_key(key) {}
    void clear();
    void reserve(qsizetype size);
    // foldedKey: the entry's key, case-folded (callers fold shared parts once).
    void add(const QString &foldedKey, TZipEntry *entry);
    TZipEntry *find(const QString &key) const;

private:
    bool spelledAs(const TZipEntry &entry, QStringView key) const;
    QString spelling(const TZipEntry &entry) const;

    Key m_key;
    QHash<QString, TZipEntry *> m_byFolded;
    // Other spellings of a folded key, each with its first entry; empty in most archives.
    QHash<QString, TZipEntry *> m_variants;
};
