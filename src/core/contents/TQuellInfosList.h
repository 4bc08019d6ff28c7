#pragma once

#include "core/contents/TQuellInfos.h"
#include "core/contents/TZipEntry.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

// The entries of the archive listed last, grouped by folder; sorted by Path without regard to
// case. Every listing replaces the groups.
class TQuellInfosList
{
public:
    void Clear();
    // Groups the entries in their order and sorts the groups and their wildcards.
    void Build(const std::vector<std::unique_ptr<TZipEntry>> &entries);

    qsizetype Count() const { return qsizetype(m_groups.size()); }
    // nullptr outside 0..Count()-1
    const TQuellInfos *At(qsizetype index) const;
    // The group of a folder path, compared without regard to case.
    const TQuellInfos *Find(const QString &path) const;

private:
    struct Grouping; // state of one Build
    void addEntry(const TZipEntry &entry, Grouping &grouping);
    void sort();

    std::vector<std::unique_ptr<TQuellInfos>> m_groups;
    QHash<QString, TQuellInfos *> m_byFoldedPath;
};
