#include "core/contents/TQuellInfosList.h"

#include "core/util/Collation.h"

#include <algorithm>

void TQuellInfosList::clear()
{
    m_groups.clear();
    m_byFoldedPath.clear();
}

struct TQuellInfosList::Grouping
{
    // Entries of one folder follow each other, so the last group is tried first.
    QString lastPath;
    TQuellInfos *lastGroup = nullptr;
    // Extensions per group as spelled and case-folded: a folder of numbered files (log.1 ...
    // log.99999) has as many wildcards as entries, so a linear check per entry would not do.
    struct Seen
    {
        QSet<QString> spelled;
        QSet<QString> folded;
    };
    QHash<TQuellInfos *, Seen> seen;
    Seen *lastSeen = nullptr;
};

void TQuellInfosList::build(const std::vector<std::unique_ptr<TZipEntry>> &entries)
{
    clear();
    Grouping grouping;
    for (const auto &entry : entries)
        addEntry(*entry, grouping);
    sort();
}

const TQuellInfos *TQuellInfosList::at(qsizetype index) const
{
    return index >= 0 && index < count() ? m_groups[size_t(index)].get() : nullptr;
}

const TQuellInfos *TQuellInfosList::find(const QString &path) const
{
    return m_byFoldedPath.value(path.toCaseFolded(), nullptr);
}

void TQuellInfosList::addEntry(const TZipEntry &entry, Grouping &grouping)
{
    if (!grouping.lastGroup || entry.Path != grouping.lastPath) {
        TQuellInfos *&group = m_byFoldedPath[entry.Path.toCaseFolded()];
        if (!group) {
            m_groups.push_back(std::make_unique<TQuellInfos>());
            group = m_groups.back().get();
            group->Path = entry.Path;
            group->FirstName = entry.Name;
        }
        grouping.lastPath = entry.Path;
        grouping.lastGroup = group;
        grouping.lastSeen = &grouping.seen[group];
    }
    const QString extension = entry.extension();
    Grouping::Seen &seen = *grouping.lastSeen;
    if (seen.spelled.contains(extension))
        return;
    seen.spelled.insert(extension);
    const QString folded = extension.toCaseFolded();
    if (!seen.folded.contains(folded)) {
        seen.folded.insert(folded);
        // sort() orders the wildcards once at the end
        grouping.lastGroup->Wildcards.append(QLatin1Char('*') + extension);
    }
}

void TQuellInfosList::sort()
{
    const QCollator collator = programCollator(Qt::CaseInsensitive);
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
