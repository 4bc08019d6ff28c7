/*
 * Keeps values in an open-addressed hash table whose buckets hold just a hash and the value, so
 * names are compared through a callback. Lookup and insertion share one linear probe, which ends
 * at the matching value or the first empty bucket. Insertion grows the table before it probes, so
 * there is an empty bucket to stop at.
 */
#include "core/zip/ZipNameIndex.h"

#include <QHashFunctions>

#include <bit>

namespace {

// At most this share of the buckets is used, so that a search ends after a few steps.
constexpr qsizetype LoadPercent = 70;
constexpr qsizetype MinimumBuckets = 64;

} // namespace

namespace {

// The buckets keep 32 bits of the hash; both halves of a 64-bit one take part.
quint32 folded(size_t hash)
{
    return quint32(quint64(hash) ^ (quint64(hash) >> 32));
}

constexpr size_t Seed = 0x5157a9c3;

} // namespace

quint32 ZipNameIndex::hashOf(QByteArrayView name)
{
    return folded(qHash(name, Seed));
}

quint32 ZipNameIndex::hashOf(QStringView name)
{
    return folded(qHash(name, Seed));
}

qsizetype ZipNameIndex::slotFor(quint32 hash, const Matches &matches) const
{
    // The bucket count is a power of two, so the mask wraps the index: with 64 buckets, hash 130
    // starts at 130 & 63 = 2.
    const qsizetype mask = qsizetype(m_buckets.size()) - 1;
    for (qsizetype at = qsizetype(hash) & mask;; at = (at + 1) & mask) {
        const Bucket &bucket = m_buckets[size_t(at)];
        if (bucket.valuePlusOne == 0)
            return at;
        if (bucket.hash == hash && matches(bucket.valuePlusOne - 1))
            return at;
    }
}

void ZipNameIndex::reserve(qsizetype count)
{
    const qsizetype wanted = count * 100 / LoadPercent + 1;
    if (wanted > qsizetype(m_buckets.size()))
        grow(qsizetype(std::bit_ceil(size_t(qMax(wanted, MinimumBuckets)))));
}

qint64 ZipNameIndex::find(QByteArrayView name) const
{
    return find(hashOf(name), [&](quint32 value) { return m_nameOf(value) == name; });
}

qint64 ZipNameIndex::find(quint32 hash, const Matches &matches) const
{
    // A new or cleared index has no buckets to probe.
    if (m_count == 0)
        return -1;
    const Bucket &bucket = m_buckets[size_t(slotFor(hash, matches))];
    return bucket.valuePlusOne == 0 ? -1 : qint64(bucket.valuePlusOne) - 1;
}

void ZipNameIndex::insert(QByteArrayView name, quint32 value)
{
    insert(hashOf(name), value, [&](quint32 other) { return m_nameOf(other) == name; });
}

void ZipNameIndex::insert(quint32 hash, quint32 value, const Matches &matches)
{
    // The largest value plus one would wrap to 0, the mark of an empty bucket.
    Q_ASSERT(value < 0xFFFFFFFFu);
    // 64 buckets take 44 names: for the 45th, 4500 > 4480 doubles them.
    if ((m_count + 1) * 100 > qsizetype(m_buckets.size()) * LoadPercent)
        grow(qMax(MinimumBuckets, qsizetype(m_buckets.size()) * 2));
    Bucket &bucket = m_buckets[size_t(slotFor(hash, matches))];
    if (bucket.valuePlusOne == 0)
        ++m_count;
    bucket = {hash, value + 1};
}

void ZipNameIndex::grow(qsizetype buckets)
{
    std::vector<Bucket> old(static_cast<size_t>(buckets));
    old.swap(m_buckets);
    const qsizetype mask = buckets - 1;
    for (const Bucket &bucket : old) {
        if (bucket.valuePlusOne == 0)
            continue;
        // Names already in the table differ, so the stored hash suffices and no name is read back.
        qsizetype at = qsizetype(bucket.hash) & mask;
        while (m_buckets[size_t(at)].valuePlusOne != 0)
            at = (at + 1) & mask;
        m_buckets[size_t(at)] = bucket;
    }
}

void ZipNameIndex::clear()
{
    m_buckets = {};
    m_count = 0;
}
