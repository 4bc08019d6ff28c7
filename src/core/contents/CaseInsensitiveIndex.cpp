/*
 * Keeps the first entry of each folded key in one table and only differently spelled ones in a
 * second, which a lookup consults when the first hit is not spelled exactly like the key.
 */
#include "core/contents/CaseInsensitiveIndex.h"

void CaseInsensitiveIndex::clear()
{
    m_byFolded.clear();
    m_variants.clear();
}

void CaseInsensitiveIndex::reserve(qsizetype size)
{
    m_byFolded.reserve(size);
}

void CaseInsensitiveIndex::add(const QString &foldedKey, TZipEntry *entry)
{
    TZipEntry *&first = m_byFolded[foldedKey];
    if (!first) {
        first = entry;
        return;
    }
    const QString key = spelling(*entry);
    if (!spelledAs(*first, key) && !m_variants.contains(key))
        m_variants.insert(key, entry);
}

TZipEntry *CaseInsensitiveIndex::find(const QString &key) const
{
    TZipEntry *first = m_byFolded.value(key.toCaseFolded(), nullptr);
    if (!first || spelledAs(*first, key))
        return first;
    // Without an exact spelling the first entry wins: after "A.txt" and "a.txt", "A.TXT" finds
    // "A.txt".
    return m_variants.value(key, first);
}

// The length check rules out overlaps: Path "ab" and Name "bc" would otherwise match "abc".
bool CaseInsensitiveIndex::spelledAs(const TZipEntry &entry, QStringView key) const
{
    if (m_key == Key::Name)
        return key == entry.Name;
    // Path followed by Name, compared without joining them
    return key.size() == entry.Path.size() + entry.Name.size() && key.startsWith(entry.Path) &&
           key.endsWith(entry.Name);
}

QString CaseInsensitiveIndex::spelling(const TZipEntry &entry) const
{
    return m_key == Key::Name ? entry.Name : entry.storedName();
}
