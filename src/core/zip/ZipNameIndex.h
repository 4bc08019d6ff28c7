#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <vector>

// Finds a value (a row, a slot) by the name it stands for without keeping a copy of the names:
// the names stay where they are (an archive's directory, an item table), read back through
// nameOf. Eight bytes per value instead of a string and a hash node: an index over a million
// entries costs about 12 MB instead of 100.
class ZipNameIndex
{
public:
    using NameOf = std::function<QByteArrayView(quint32 value)>;

    explicit ZipNameIndex(NameOf nameOf = {}) : m_nameOf(std::move(nameOf)) {}

    void setNameOf(NameOf nameOf) { m_nameOf = std::move(nameOf); }
    void reserve(qsizetype count);
    // -1 when no value has this name.
    qint64 find(QByteArrayView name) const;
    // The value now stands for name, in place of any value that stood for it before.
    void insert(QByteArrayView name, quint32 value);
    void clear();
    qsizetype count() const { return m_count; }

private:
    struct Bucket
    {
        quint32 hash = 0;
        quint32 valuePlusOne = 0; // 0: empty
    };

    static quint32 hashOf(QByteArrayView name);
    qsizetype slotFor(QByteArrayView name, quint32 hash) const;
    void grow(qsizetype buckets);

    NameOf m_nameOf;
    std::vector<Bucket> m_buckets;
    qsizetype m_count = 0;
};
