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
    void clear();
    // Groups the entries in their order and sorts the groups and their wildcards.
    void build(const std::vector<std::unique_ptr<TZipEntry>> &entries);

    qsizetype count() const { return qsizetype(m_groups.size()); }
    // nullptr outside 0..count()-1
    const TQuellInfos *at(qsizetype index) const;
    // The group of a folder path, compared without regard to case.
    const TQuellInfos *find(const QString &path) const;

private:
    struct Grouping; // state of one Build
    void addEntry(const TZipEntry &entry, Grouping &grouping);
    void sort();

    std::vector<std::unique_ptr<TQuellInfos>> m_groups;
    QHash<QString, TQuellInfos *> m_byFoldedPath;
};
