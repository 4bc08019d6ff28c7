#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <vector>

// Finds a value (an entry's index, a writer's slot) by the name it stands for without keeping a
// copy of the names: the names stay where they are (an archive's directory, an item table) and
// are compared through a function when the hashes agree. Eight bytes per value instead of a
// string and a hash node: an index over a million entries costs about 12 MB instead of 100.
//
// Names are given either as their bytes, read back through nameOf, or as a hash of the caller's
// own key (a decoded or case-folded name) with a function that tells whether a value's key is the
// one sought.
class ZipNameIndex
{
public:
    using NameOf = std::function<QByteArrayView(quint32 value)>;
    using Matches = std::function<bool(quint32 value)>;

    explicit ZipNameIndex(NameOf nameOf = {}) : m_nameOf(std::move(nameOf)) {}

    static quint32 hashOf(QByteArrayView name);
    static quint32 hashOf(QStringView name);

    void reserve(qsizetype count);
    void clear();
    qsizetype count() const { return m_count; }

    // -1 when no value has this name.
    qint64 find(QByteArrayView name) const;
    qint64 find(quint32 hash, const Matches &matches) const;
    // The value now stands for its name, in place of any value that stood for it before.
    void insert(QByteArrayView name, quint32 value);
    void insert(quint32 hash, quint32 value, const Matches &matches);

private:
    struct Bucket
    {
        quint32 hash = 0;
        quint32 valuePlusOne = 0; // 0: empty
    };

    // The bucket holding the key, or the empty bucket where it would go.
    qsizetype slotFor(quint32 hash, const Matches &matches) const;
    void grow(qsizetype buckets);

    NameOf m_nameOf;
    std::vector<Bucket> m_buckets;
    qsizetype m_count = 0;
};
