#pragma once

#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

// Finds the entries of a large archive by their names in little memory: a sorted table of one
// hash and one index per entry, sixteen bytes, instead of a copy of every name. Entries whose
// hash matches are compared in full by the caller, in directory order, so that the first entry
// of a name wins.
class ZipNameIndex
{
public:
    // Builds the table for count entries; hashOf gives the hash of an entry's key.
    void build(qsizetype count, const std::function<size_t(qsizetype index)> &hashOf);
    bool isBuilt() const { return m_built; }
    void clear();
    // The first index (in directory order) of an entry with this hash that matches; -1 when
    // there is none.
    qsizetype find(size_t hash, const std::function<bool(qsizetype index)> &matches) const;

private:
    std::vector<std::pair<size_t, qsizetype>> m_table; // sorted by hash, then index
    bool m_built = false;
};
