#include "core/zip/ZipNameIndex.h"

#include <algorithm>

void ZipNameIndex::build(qsizetype count, const std::function<size_t(qsizetype index)> &hashOf)
{
    m_table.clear();
    m_table.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        m_table.emplace_back(hashOf(i), i);
    std::sort(m_table.begin(), m_table.end());
    m_built = true;
}

void ZipNameIndex::clear()
{
    m_table.clear();
    m_table.shrink_to_fit();
    m_built = false;
}

qsizetype ZipNameIndex::find(size_t hash, const std::function<bool(qsizetype index)> &matches) const
{
    auto it =
        std::lower_bound(m_table.cbegin(), m_table.cend(), std::pair<size_t, qsizetype>(hash, 0));
    for (; it != m_table.cend() && it->first == hash; ++it) {
        if (matches(it->second))
            return it->second;
    }
    return -1;
}
