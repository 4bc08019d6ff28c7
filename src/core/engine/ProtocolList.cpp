/*
 * Keeps the lines of a run's protocol sorted by source path and then by archive path, in a form
 * that stays small for many files. A row holds only numbers: its texts come either from a shared
 * ZipItemTable or from a whole TProtocolEntry, and are put together when a line is asked for. New
 * rows are appended to m_rows, sorted as a batch and merged into m_order, which lists row ids in
 * display order. Alongside it, m_sameSource notes which neighbours share a source, and the ranks
 * for comparing sources are derived from that on demand.
 */
#include "core/engine/ProtocolList.h"

#include "core/util/Collation.h"
#include "core/zip/ZipItemTable.h"

#include <algorithm>
#include <bit>

ProtocolList::ProtocolList() : m_collator(programCollator(Qt::CaseInsensitive)) {}

// The keys are made of case-folded texts: the C locale's collation compares code points and
// would otherwise let letter case count.

quint32 ProtocolList::zipIndex(const QString &zipFile)
{
    // The lookup is by exact text, so two spellings that differ in case get an index each, yet
    // their folded sort keys compare equal. m_zipFiles and m_zipKeys grow together, as one index
    // serves both.
    const auto found = m_zipIndex.constFind(zipFile);
    if (found != m_zipIndex.cend())
        return *found;
    const auto index = quint32(m_zipFiles.size());
    m_zipFiles.append(zipFile);
    m_zipKeys.push_back(m_collator.sortKey(zipFile.toCaseFolded()));
    m_zipIndex.insert(zipFile, index);
    return index;
}

// The id is the place in m_rows, which only grows until clear(). An id therefore stays valid while
// later merges move the row's display position.
ProtocolList::RowId ProtocolList::addRow(const Row &row)
{
    m_rows.push_back(row);
    return RowId(m_rows.size() - 1);
}

QString ProtocolList::sourceFileOf(const Row &row) const
{
    // The record number has two meanings: an index into m_entries when table is WholeEntry,
    // otherwise a record of the table with that index.
    if (row.table == WholeEntry)
        return m_entries[row.record]->SourceFile;
    return m_tables[row.table]->sourcePath(row.record);
}

QCollatorSortKey ProtocolList::sourceKeyOf(RowId id) const
{
    return m_collator.sortKey(sourceFileOf(m_rows[id]).toCaseFolded());
}

ProtocolList::NewRow ProtocolList::newRow(RowId id) const
{
    return NewRow{id, sourceKeyOf(id), m_rows[id].zip};
}

int ProtocolList::compareTo(const NewRow &row, qsizetype position,
                            const QCollatorSortKey &key) const
{
    // A positive result puts the new row behind the present one. The key has to be that of the row
    // at this position; the caller passes it in because making it is the costly part.
    const int bySource = row.key.compare(key);
    return bySource != 0 ? bySource : m_zipKeys[row.zip].compare(m_zipKeys[rowAt(position).zip]);
}

// Has to order exactly as compareTo() does, since a batch sorted by this function is then placed
// by that one in a single forward pass.
bool ProtocolList::orderBefore(const NewRow &a, const NewRow &b) const
{
    const int bySource = a.key.compare(b.key);
    return (bySource != 0 ? bySource : m_zipKeys[a.zip].compare(m_zipKeys[b.zip])) < 0;
}

// Sorts the batch in place and returns a flag per row telling whether its source equals that of
// the row before it. The first flag is always false. Keeping these flags spares mergeIn() from
// making the keys again.
std::vector<bool> ProtocolList::sortBatch(std::vector<RowId> &batch) const
{
    // One by one, a later equal entry would go in front of the earlier one.
    std::reverse(batch.begin(), batch.end());
    // A sort key costs more than the line it is made for: the keys exist for one chunk of the
    // batch at a time, and the sorted chunks are merged with a key per chunk.
    constexpr size_t ChunkRows = 32768;
    const auto before = [this](const NewRow &a, const NewRow &b) { return orderBefore(a, b); };
    std::vector<bool> sameAsPrevious(batch.size());
    std::vector<std::pair<size_t, size_t>> chunks;
    for (size_t from = 0; from < batch.size(); from += ChunkRows) {
        const size_t to = std::min(batch.size(), from + ChunkRows);
        std::vector<NewRow> rows;
        rows.reserve(to - from);
        for (size_t i = from; i < to; ++i)
            rows.push_back(newRow(batch[i]));
        std::stable_sort(rows.begin(), rows.end(), before);
        for (size_t i = from; i < to; ++i) {
            batch[i] = rows[i - from].id;
            // The first row of a chunk gets false here. With one chunk that is the final answer;
            // with several, the merge below sets every flag anew for the merged order.
            sameAsPrevious[i] = i > from && rows[i - from - 1].key.compare(rows[i - from].key) == 0;
        }
        chunks.emplace_back(from, to);
    }
    if (chunks.size() <= 1)
        return sameAsPrevious;

    // Equal rows come from the earlier chunk first, as one stable sort would order them.
    std::vector<NewRow> heads;
    // From here on the first number of each chunk is its read position, and heads holds the row
    // waiting there.
    for (const auto &[from, to] : chunks)
        heads.push_back(newRow(batch[from]));
    std::vector<RowId> merged;
    merged.reserve(batch.size());
    std::optional<QCollatorSortKey> last;
    while (merged.size() < batch.size()) {
        // The number of chunks stands for "none found yet". Since before() is strict, a later
        // chunk wins only with a smaller row, which keeps equal rows in chunk order.
        size_t best = chunks.size();
        for (size_t c = 0; c < chunks.size(); ++c) {
            if (chunks[c].first < chunks[c].second &&
                (best == chunks.size() || before(heads[c], heads[best])))
                best = c;
        }
        const size_t at = merged.size();
        sameAsPrevious[at] = last && last->compare(heads[best].key) == 0;
        // Copied before the head is replaced, because the next round compares its source with this
        // key.
        last = heads[best].key;
        merged.push_back(heads[best].id);
        // A chunk that has run out keeps its old head; the range check in the search above passes
        // over it.
        if (++chunks[best].first < chunks[best].second)
            heads[best] = newRow(batch[chunks[best].first]);
    }
    batch = std::move(merged);
    return sameAsPrevious;
}

// Merges new rows into the display order and returns the position of the first of them. The rows
// have to be in m_rows already, because their keys are read from there. With single set, the place
// among equal rows follows the bisection instead of the batch rule.
qsizetype ProtocolList::mergeIn(std::vector<RowId> batch, bool single)
{
    const std::vector<bool> sameAsPrevious = sortBatch(batch);
    const auto present = qsizetype(m_order.size());
    const auto added = qsizetype(batch.size());
    if (present == 0) {
        m_order = std::move(batch);
        m_sameSource = sameAsPrevious;
        m_ranksValid = false;
        return 0;
    }

    // Where each new row goes among the rows present: in front of the first one that does not
    // order before it. Walking the list costs a key per row present; searching, a few per new
    // row: whichever is less.
    const bool search = single || added * qsizetype(std::bit_width(size_t(present))) < present;
    // The keys of the row present last looked at and of the new row at hand: a walk compares
    // each with several of the other side.
    qsizetype keyPosition = -1;
    // Only a placeholder, as a sort key cannot be default-constructed. The position of -1 matches
    // no row, so the first lookup replaces it.
    QCollatorSortKey key = m_collator.sortKey(QString());
    // The returned reference is to the one cached key, so it holds only until another position is
    // asked for.
    const auto keyOfPresent = [&](qsizetype position) -> const QCollatorSortKey & {
        if (position != keyPosition) {
            key = sourceKeyOf(m_order[size_t(position)]);
            keyPosition = position;
        }
        return key;
    };
    std::vector<qsizetype> places(batch.size());
    // Per new row: its source is the one of the row before it in the merged order; and for the
    // row present after it, whether that one's source is the new row's.
    std::vector<bool> leftSame(batch.size());
    std::vector<bool> rightSame(batch.size());
    // Carried over from one new row to the next: the batch is sorted, so no row belongs in front
    // of the place found for its predecessor.
    qsizetype at = 0;
    for (qsizetype i = 0; i < added; ++i) {
        const NewRow row = newRow(batch[size_t(i)]);
        // With 1000 rows present the bit width is 10: up to 99 new rows are searched for (990 <
        // 1000), while 100 or more are placed by walking the list.
        if (search) {
            // A single entry goes in front of the equal entry the bisection meets; a batch in
            // front of all equal ones, as a merge puts it.
            qsizetype lo = at;
            qsizetype hi = present - 1;
            while (hi >= lo) {
                const qsizetype middle = (lo + hi) / 2;
                const int order = compareTo(row, middle, keyOfPresent(middle));
                if (order > 0) {
                    lo = middle + 1;
                } else {
                    // Among seven equal rows the first middle is 3. A single entry then has lo = 3
                    // and hi = 2, which ends the loop at place 3; a batch row keeps lo at 0 and
                    // goes on down to place 0.
                    hi = middle - 1;
                    if (order == 0 && single)
                        lo = middle;
                }
            }
            at = lo;
        } else {
            while (at < present && compareTo(row, at, keyOfPresent(at)) > 0)
                ++at;
        }
        places[size_t(i)] = at;
        // Two new rows with the same place end up side by side, so the flag from sortBatch()
        // applies. Otherwise the left neighbour is a present row and the keys have to be compared.
        const bool leftIsNew = i > 0 && places[size_t(i - 1)] == at;
        leftSame[size_t(i)] = leftIsNew ? bool(sameAsPrevious[size_t(i)])
                              : at > 0  ? keyOfPresent(at - 1).compare(row.key) == 0
                                        : false;
        rightSame[size_t(i)] = at < present && row.key.compare(keyOfPresent(at)) == 0;
    }

    std::vector<RowId> order;
    order.reserve(size_t(present + added));
    std::vector<bool> sameSource;
    sameSource.reserve(size_t(present + added));
    qsizetype firstPosition = -1;
    qsizetype next = 0;
    // The extra round with i equal to added copies the rows behind the last new one. For present
    // rows a, c and two new rows b, both with place 1, the rounds give a b, then b, then c; c
    // takes its flag from the second b.
    for (qsizetype i = 0; i <= added; ++i) {
        const qsizetype upTo = i < added ? places[size_t(i)] : present;
        for (; next < upTo; ++next) {
            // Only a row right after a new one can have gained or lost a neighbour with its
            // source.
            const bool afterNew = i > 0 && places[size_t(i - 1)] == next;
            order.push_back(m_order[size_t(next)]);
            sameSource.push_back(afterNew ? bool(rightSame[size_t(i - 1)])
                                          : bool(m_sameSource[size_t(next)]));
        }
        if (i < added) {
            if (firstPosition < 0)
                firstPosition = qsizetype(order.size());
            order.push_back(batch[size_t(i)]);
            sameSource.push_back(leftSame[size_t(i)]);
        }
    }
    m_order = std::move(order);
    m_sameSource = std::move(sameSource);
    // The ranks belong to the old order and would be wrong for any row behind the insertion.
    m_ranksValid = false;
    return firstPosition;
}

qsizetype ProtocolList::insert(std::unique_ptr<TProtocolEntry> entry)
{
    Row row;
    row.table = WholeEntry;
    row.record = quint32(m_entries.size());
    // The archive path, action and code have to be read before the entry is moved into m_entries
    // below. The record number is likewise the size before that append.
    row.zip = zipIndex(entry->ZipFile);
    row.action = entry->Action;
    row.verified = entry->Verified;
    m_entries.push_back(std::move(entry));
    return mergeIn({addRow(row)}, true);
}

void ProtocolList::insertAll(std::vector<std::unique_ptr<TProtocolEntry>> entries)
{
    // The null table is never touched, because an empty file list skips the block that uses it.
    insertFiles({}, QString(), {}, {}, std::move(entries));
}

// Adds the files of one archive and any whole entries as one batch, so the list is merged only
// once. The table may be null only if there are no files. Ids are appended to fileRowIds in the
// order of the files, not in display order, and can later be passed to setVerified().
void ProtocolList::insertFiles(std::shared_ptr<const ZipItemTable> table, const QString &zipFile,
                               const std::vector<FileLine> &files,
                               const QHash<qint64, QString> &problems,
                               std::vector<std::unique_ptr<TProtocolEntry>> others,
                               std::vector<RowId> *fileRowIds)
{
    std::vector<RowId> batch;
    batch.reserve(files.size() + others.size());
    if (!files.empty()) {
        // WholeEntry doubles as "no table slot left". Tables are added only while their number is
        // below it, so a real index never collides with it.
        quint16 tableIndex = WholeEntry;
        if (m_tables.size() < WholeEntry) {
            tableIndex = quint16(m_tables.size());
            // The shared pointer keeps the table alive until clear(), as the rows read their paths
            // from it whenever they are shown.
            m_tables.push_back(table);
        }
        const quint32 zip = zipIndex(zipFile);
        for (const FileLine &file : files) {
            RowId id = 0;
            const auto problem = problems.constFind(file.record);
            if (tableIndex != WholeEntry) {
                id = addRow(Row{file.record, zip, tableIndex, file.action, file.verified});
                // Table index and record share one 64-bit key, the table in the upper half: table
                // 2, record 5 gives 2 * 4294967296 + 5 = 8589934597. lineOf() and hasProblemAt()
                // have to build the key in the same way.
                if (problem != problems.cend())
                    m_problems.insert(quint64(tableIndex) << 32 | quint64(file.record), *problem);
            } else {
                // More archives in one run than the rows can name: whole entries, as before.
                auto entry = std::make_unique<TProtocolEntry>();
                entry->SourceFile = table->sourcePath(file.record);
                entry->ZipFile = zipFile;
                entry->storedName = table->storedName(file.record);
                entry->NativeSourceFile = table->nativePath(file.record).toByteArray();
                entry->StoredNameBytes = table->storedBytes(file.record).toByteArray();
                entry->Problem = problem != problems.cend() ? *problem : QString();
                id = addRow(
                    Row{quint32(m_entries.size()), zip, WholeEntry, file.action, file.verified});
                m_entries.push_back(std::move(entry));
            }
            if (fileRowIds)
                fileRowIds->push_back(id);
            batch.push_back(id);
        }
    }
    for (auto &entry : others) {
        const quint32 zip = zipIndex(entry->ZipFile);
        const RowId id =
            addRow(Row{quint32(m_entries.size()), zip, WholeEntry, entry->Action, entry->Verified});
        m_entries.push_back(std::move(entry));
        batch.push_back(id);
    }
    if (!batch.empty())
        mergeIn(std::move(batch), false);
}

// Row ids handed out earlier lose their meaning here, since numbering starts again at 0. The
// counters are left alone; resetCounters() is a separate step.
void ProtocolList::clear()
{
    m_rows = {};
    m_order = {};
    m_sameSource = {};
    m_sourceRanks = {};
    m_ranksValid = false;
    m_entries.clear();
    m_tables = {};
    m_zipFiles.clear();
    m_zipKeys = {};
    m_zipIndex.clear();
    m_problems.clear();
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

// Builds a line that owns its texts, whichever of the two forms the row has.
ProtocolLine ProtocolList::lineOf(RowId id) const
{
    const Row &row = m_rows[id];
    TProtocolEntry entry;
    if (row.table == WholeEntry) {
        entry = *m_entries[row.record];
    } else {
        const ZipItemTable &table = *m_tables[row.table];
        entry.SourceFile = table.sourcePath(row.record);
        entry.ZipFile = m_zipFiles[row.zip];
        entry.storedName = table.storedName(row.record);
        entry.NativeSourceFile = table.nativePath(row.record).toByteArray();
        entry.StoredNameBytes = table.storedBytes(row.record).toByteArray();
        entry.Problem = m_problems.value(quint64(row.table) << 32 | quint64(row.record));
    }
    // The row has the last word on both values: setVerified() changes only the row, and entries
    // made by insertFiles() for want of a table slot never had them set.
    entry.Action = row.action;
    entry.Verified = row.verified;
    return ProtocolLine(std::move(entry));
}

ProtocolLine ProtocolList::at(qsizetype row) const
{
    // A position outside the list gives a default line instead of an access past the end.
    return row >= 0 && row < count() ? lineOf(m_order[size_t(row)]) : ProtocolLine();
}

ProtocolLine ProtocolList::line(RowId id) const
{
    return id < m_rows.size() ? lineOf(id) : ProtocolLine();
}

// The code takes no part in the sort order, so neither m_order nor the ranks need an update. An
// unknown id is ignored.
void ProtocolList::setVerified(RowId id, quint8 code)
{
    if (id < m_rows.size())
        m_rows[id].verified = code;
}

quint8 ProtocolList::actionAt(qsizetype row) const
{
    return rowAt(row).action;
}

quint8 ProtocolList::verifiedAt(qsizetype row) const
{
    return rowAt(row).verified;
}

QString ProtocolList::zipFileAt(qsizetype row) const
{
    const Row &found = rowAt(row);
    return found.table == WholeEntry ? m_entries[found.record]->ZipFile : m_zipFiles[found.zip];
}

bool ProtocolList::hasProblemAt(qsizetype row) const
{
    const Row &found = rowAt(row);
    if (found.table == WholeEntry)
        return !m_entries[found.record]->Problem.isEmpty();
    // For a row from a table the presence of a key decides, as insertFiles() stores one only for
    // files listed with a problem.
    return m_problems.contains(quint64(found.table) << 32 | quint64(found.record));
}

// Gives each display position a number that rises by one wherever the source changes: flags false,
// true, false become ranks 0, 0, 1. The result is cached until the next merge or clear(), so this
// const method does write to the object.
const std::vector<quint32> &ProtocolList::sourceRanks() const
{
    if (!m_ranksValid) {
        m_sourceRanks.resize(m_sameSource.size());
        quint32 rank = 0;
        for (size_t i = 0; i < m_sameSource.size(); ++i) {
            if (i > 0 && !m_sameSource[i])
                ++rank;
            m_sourceRanks[i] = rank;
        }
        m_ranksValid = true;
    }
    return m_sourceRanks;
}

// Comparing two ranks gives the same order as comparing the sort keys, without making any. Only
// the first call after a change pays for a pass over the list.
int ProtocolList::compareSource(qsizetype a, qsizetype b) const
{
    const std::vector<quint32> &ranks = sourceRanks();
    const quint32 first = ranks[size_t(a)];
    const quint32 second = ranks[size_t(b)];
    return first < second ? -1 : (first > second ? 1 : 0);
}

int ProtocolList::compareZip(qsizetype a, qsizetype b) const
{
    // Archives are few compared with rows, so their keys are kept and can be compared directly;
    // spellings that differ only in case count as equal.
    return m_zipKeys[rowAt(a).zip].compare(m_zipKeys[rowAt(b).zip]);
}

ProtocolList &protocolList()
{
    // Created on the first call and shared by all callers until the program ends.
    static ProtocolList list;
    return list;
}
