#include "TQuellInfosList.h"

#include <QCollator>

#include <algorithm>

void TQuellInfosList::Clear()
{
    m_groups.clear();
    m_byFoldedPath.clear();
}

void TQuellInfosList::Build(const std::vector<std::unique_ptr<TZipEntry>> &entries)
{
    Clear();
    QSet<QString> seenWildcards; // folded path, NUL, folded wildcard
    for (const auto &entry : entries)
        addEntry(*entry, seenWildcards);
    sort();
}

const TQuellInfos *TQuellInfosList::At(qsizetype index) const
{
    return index >= 0 && index < Count() ? m_groups[size_t(index)].get() : nullptr;
}

const TQuellInfos *TQuellInfosList::Find(const QString &path) const
{
    return m_byFoldedPath.value(path.toCaseFolded(), nullptr);
}

void TQuellInfosList::addEntry(const TZipEntry &entry, QSet<QString> &seenWildcards)
{
    const QString foldedPath = entry.Path.toCaseFolded();
    TQuellInfos *&group = m_byFoldedPath[foldedPath];
    if (!group) {
        m_groups.push_back(std::make_unique<TQuellInfos>());
        group = m_groups.back().get();
        group->Path = entry.Path;
        group->FirstName = entry.Name;
    }
    const QString wildcard = QLatin1Char('*') + entry.Extension();
    // A hashed check: a folder of numbered files (log.1 ... log.99999) has as many wildcards as
    // entries. sort() orders them once at the end.
    const QString key = foldedPath + QChar(0) + wildcard.toCaseFolded();
    if (!seenWildcards.contains(key)) {
        seenWildcards.insert(key);
        group->Wildcards.append(wildcard);
    }
}

void TQuellInfosList::sort()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sort keys once per group instead of collating inside every comparison. The keys are
    // made of the case-folded paths because QCollator's keys for the C locale ignore the case
    // setting.
    std::vector<std::pair<QCollatorSortKey, TQuellInfos *>> keyed;
    keyed.reserve(m_groups.size());
    for (auto &group : m_groups) {
        QCollatorSortKey key = collator.sortKey(group->Path.toCaseFolded());
        keyed.emplace_back(std::move(key), group.release());
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i) {
        m_groups[i].reset(keyed[i].second);
        std::sort(m_groups[i]->Wildcards.begin(), m_groups[i]->Wildcards.end(),
                  [](const QString &a, const QString &b) {
                      return a.compare(b, Qt::CaseInsensitive) < 0;
                  });
    }
}
