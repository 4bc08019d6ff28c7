/*
 * Packs strings one behind another into fixed-size chunks and names each by a single number, the
 * chunk index times ChunkSize plus the offset inside, which at() splits again.
 */
#include "core/zip/ZipByteArena.h"

#include <cstring>

quint64 ZipByteArena::append(QByteArrayView first, QByteArrayView second)
{
    const qsizetype length = first.size() + second.size();
    Q_ASSERT(length <= ChunkSize);
    // An empty string needs a chunk too: its position must name one.
    if (m_chunks.empty() || m_used + length > ChunkSize) {
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(size_t(ChunkSize)));
        m_used = 0;
    }
    char *target = m_chunks.back().get() + m_used;
    if (!first.isEmpty())
        std::memcpy(target, first.data(), size_t(first.size()));
    if (!second.isEmpty())
        std::memcpy(target + first.size(), second.data(), size_t(second.size()));
    const quint64 position = quint64(m_chunks.size() - 1) * ChunkSize + quint64(m_used);
    m_used += length;
    return position;
}

void ZipByteArena::clear()
{
    m_chunks.clear();
    // Counts as a full chunk, so the next non-empty append() starts a new one.
    m_used = ChunkSize;
}
