/*
 * Finds folders by last name through a sorted vector of hash and list position. build fills and
 * sorts it, and find searches it by halving, then checks each candidate against the list itself.
 * The names are not stored, so find needs the same unchanged list that build was given.
 */
#include "core/util/FolderNameIndex.h"

#include "core/util/PathUtils.h"

#include <QHash>

#include <algorithm>

void FolderNameIndex::build(const QStringList &folders)
{
    m_entries.clear();
    m_entries.reserve(folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i)
        m_entries.emplace_back(keyOf(lastName(folders.at(i))), int(i));
    std::sort(m_entries.begin(), m_entries.end());
}

void FolderNameIndex::clear()
{
    m_entries = {};
}

QList<int> FolderNameIndex::find(const QStringList &folders, QStringView name) const
{
    // Position 0 is the smallest possible, so lower_bound lands on the first entry of this hash.
    const std::pair<std::size_t, int> first{keyOf(name), 0};
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), first);
    QList<int> found;
    // Equal hashes of different names are told apart by the names themselves.
    for (; it != m_entries.end() && it->first == first.first; ++it) {
        if (lastName(folders.at(it->second)).compare(name, Qt::CaseInsensitive) == 0)
            found.append(it->second);
    }
    return found; // ascending: the pairs are sorted by position within one hash
}

QStringView FolderNameIndex::lastName(QStringView path)
{
    if (path.endsWith(PathDelimiter))
        path.chop(1);
    return path.mid(path.lastIndexOf(PathDelimiter) + 1);
}

std::size_t FolderNameIndex::keyOf(QStringView name)
{
    // Folding comes before hashing, so "Daten" and "DATEN" get the same key.
    return qHash(name.toString().toCaseFolded());
}
