#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <memory>
#include <vector>

// Short byte strings kept side by side in large chunks: a million names cost a million names'
// bytes and a few hundred allocations, not a million. A string never spans two chunks, and a
// chunk never moves, so a position stays valid while the arena grows.
class ZipByteArena
{
public:
    static constexpr qsizetype ChunkSize = 1024 * 1024;

    // Appends the two pieces as one string (together at most ChunkSize bytes) and returns its
    // position.
    quint64 append(QByteArrayView first, QByteArrayView second = {});
    const char *at(quint64 position) const
    {
        return m_chunks[size_t(position / ChunkSize)].get() + position % ChunkSize;
    }
    void clear();

private:
    std::vector<std::unique_ptr<char[]>> m_chunks;
    qsizetype m_used = ChunkSize; // of the last chunk
};
