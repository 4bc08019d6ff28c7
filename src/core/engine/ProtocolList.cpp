#include "core/engine/ProtocolList.h"

#include "core/util/Collation.h"

#include <algorithm>
#include <iterator>

ProtocolList::ProtocolList() : m_collator(programCollator(Qt::CaseInsensitive)) {}

// The keys are made of case-folded texts: the C locale's collation compares code points and
// would otherwise let letter case count.

ProtocolList::Row ProtocolList::makeRow(std::unique_ptr<TProtocolEntry> entry)
{
    if (!m_lastZipKey || entry->ZipFile != m_lastZipFile) {
        m_lastZipFile = entry->ZipFile;
        m_lastZipKey = m_collator.sortKey(entry->ZipFile.toCaseFolded());
    }
    QCollatorSortKey sourceKey = m_collator.sortKey(entry->SourceFile.toCaseFolded());
    return Row{std::move(entry), sourceKey, *m_lastZipKey};
}

int ProtocolList::compareRows(const Row &a, const Row &b)
{
    const int bySource = a.sourceKey.compare(b.sourceKey);
    return bySource != 0 ? bySource : a.zipKey.compare(b.zipKey);
}

qsizetype ProtocolList::insert(std::unique_ptr<TProtocolEntry> entry)
{
    Row row = makeRow(std::move(entry));
    qsizetype lo = 0;
    qsizetype hi = count() - 1;
    while (hi >= lo) {
        const qsizetype middle = (lo + hi) / 2;
        const int order = compareRows(m_rows[size_t(middle)], row);
        if (order < 0) {
            lo = middle + 1;
        } else {
            hi = middle - 1;
            if (order == 0)
                lo = middle;
        }
    }
    m_rows.insert(m_rows.begin() + lo, std::move(row));
    return lo;
}

void ProtocolList::insertAll(std::vector<std::unique_ptr<TProtocolEntry>> entries)
{
    std::vector<Row> batch;
    batch.reserve(entries.size());
    for (auto &entry : entries)
        batch.push_back(makeRow(std::move(entry)));
    const auto before = [](const Row &a, const Row &b) { return compareRows(a, b) < 0; };
    // One by one, a later equal entry would go in front of the earlier one.
    std::reverse(batch.begin(), batch.end());
    std::stable_sort(batch.begin(), batch.end(), before);

    std::vector<Row> merged;
    merged.reserve(m_rows.size() + batch.size());
    // std::merge takes from its first range while the second does not order strictly before:
    // the new entries go in front of equal ones already present.
    std::merge(std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()),
               std::make_move_iterator(m_rows.begin()), std::make_move_iterator(m_rows.end()),
               std::back_inserter(merged), before);
    m_rows = std::move(merged);
}

void ProtocolList::clear()
{
    m_rows.clear();
    m_lastZipKey.reset();
    m_lastZipFile.clear();
}

void ProtocolList::resetCounters()
{
    PackedFiles = 0;
    VerifiedFiles = 0;
    Problems = 0;
    VerifiedProblems = 0;
    ProblemFlag = false;
    Cancelled = false;
    SkippedLinks = 0;
}

TProtocolEntry *ProtocolList::at(qsizetype row) const
{
    return row >= 0 && row < count() ? m_rows[size_t(row)].entry.get() : nullptr;
}

int ProtocolList::compareSource(qsizetype a, qsizetype b) const
{
    return m_rows[size_t(a)].sourceKey.compare(m_rows[size_t(b)].sourceKey);
}

int ProtocolList::compareZip(qsizetype a, qsizetype b) const
{
    return m_rows[size_t(a)].zipKey.compare(m_rows[size_t(b)].zipKey);
}

ProtocolList &protocolList()
{
    static ProtocolList list;
    return list;
}
