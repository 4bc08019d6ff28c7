#pragma once

#include "core/engine/TProtocolEntry.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>

#include <memory>
#include <optional>
#include <vector>

class ZipItemTable;

// One row of the protocol as an entry, made when it is asked for: the protocol keeps the lines of
// stored files compactly, and only the rows shown or written out become entries.
class ProtocolLine
{
public:
    ProtocolLine() = default;
    explicit ProtocolLine(TProtocolEntry entry) : m_entry(std::move(entry)), m_valid(true) {}

    const TProtocolEntry *operator->() const { return &m_entry; }
    const TProtocolEntry &operator*() const { return m_entry; }
    // False for a row outside the list.
    explicit operator bool() const { return m_valid; }

private:
    TProtocolEntry m_entry;
    bool m_valid = false;
};

// The protocol of the last run: owns its entries and keeps them in entry order (source file,
// then archive, each compared with the user locale's case-insensitive collation), together
// with the run's counters. Lives from start-up to exit; a run empties it before it starts.
//
// A run of a million files makes a million lines, so a stored file's line is a few integers: its
// row in the item table of its archive write (which keeps the path bytes), its archive, its
// action and verify codes. Lines of another kind (problems, old backups) keep a whole entry. Rows
// have a stable id from their insertion on (the verification refers to rows by it); at() is by
// position in entry order. Sort keys exist only while lines are inserted.
class ProtocolList
{
public:
    using RowId = quint32;

    ProtocolList();

    // Inserts the entry at its place in entry order, found by bisection; an entry equal to
    // one already present goes in front of the equal entry the search met. Returns the row.
    qsizetype insert(std::unique_ptr<TProtocolEntry> entry);
    // Inserts a whole batch, each entry at its place in entry order (equal entries in front of
    // those present), by sorting the batch and merging it in: a run of 100,000 files costs
    // n log n instead of shifting the list once per file.
    void insertAll(std::vector<std::unique_ptr<TProtocolEntry>> entries);

    // The lines of one archive write: stored files kept by the table, and whole entries for
    // the others. Merged in as InsertAll does. fileRowIds (optional) receives the id of each file
    // line, in the order of files.
    struct FileLine
    {
        quint32 record = 0; // row of the item table
        quint8 action = paNone;
        quint8 verified = vcNotVerified;
    };
    // problems: why a file line is a problem, by its record.
    void insertFiles(std::shared_ptr<const ZipItemTable> table, const QString &zipFile,
                     const std::vector<FileLine> &files, const QHash<qint64, QString> &problems,
                     std::vector<std::unique_ptr<TProtocolEntry>> others,
                     std::vector<RowId> *fileRowIds = nullptr);

    // Frees every entry. The counters stay; ResetCounters clears them.
    void clear();
    void resetCounters();

    qsizetype count() const { return qsizetype(m_order.size()); }
    // The row at a position in entry order; false outside 0..count()-1.
    ProtocolLine at(qsizetype row) const;
    // Cheap parts of a row, for counting and sorting without making the entry.
    quint8 actionAt(qsizetype row) const;
    quint8 verifiedAt(qsizetype row) const;
    QString zipFileAt(qsizetype row) const;
    bool hasProblemAt(qsizetype row) const;

    // By row id, for the verification of the run's files.
    ProtocolLine line(RowId id) const;
    void setVerified(RowId id, quint8 code);

    // Collation of the source files and of the archives of two rows (< 0, 0, > 0).
    int compareSource(qsizetype a, qsizetype b) const;
    int compareZip(qsizetype a, qsizetype b) const;

    int PackedFiles = 0;
    int VerifiedFiles = 0;
    // Every problem of the run: files that could not be stored or verified, archives and the
    // register that could not be written.
    int Problems = 0;
    // The part of Problems found among the VerifiedFiles, so that the summary's "davon" count
    // never names a problem outside the files it counts.
    int VerifiedProblems = 0;
    bool ProblemFlag = false;
    // A cancel request ended the run; the archive being written stayed as it was.
    bool Cancelled = false;
    // Links the sources hold that lead nowhere (dangling, or to themselves): nothing to store,
    // but the user is to see that they were passed over.
    int SkippedLinks = 0;

private:
    // Table WholeEntry: record is an index of m_entries.
    static constexpr quint16 WholeEntry = 0xFFFF;
    struct Row
    {
        quint32 record = 0;
        quint32 zip = 0; // index of m_zipFiles
        quint16 table = WholeEntry;
        quint8 action = paNone;
        quint8 verified = vcNotVerified;
    };
    // A row about to be merged in, with its keys.
    struct NewRow
    {
        RowId id;
        QCollatorSortKey key;
        quint32 zip;
    };

    quint32 zipIndex(const QString &zipFile);
    RowId addRow(const Row &row);
    QString sourceFileOf(const Row &row) const;
    QCollatorSortKey sourceKeyOf(RowId id) const;
    ProtocolLine lineOf(RowId id) const;
    const Row &rowAt(qsizetype position) const { return m_rows[m_order[size_t(position)]]; }
    NewRow newRow(RowId id) const;
    // row against the row at position, whose source key is key.
    int compareTo(const NewRow &row, qsizetype position, const QCollatorSortKey &key) const;
    bool orderBefore(const NewRow &a, const NewRow &b) const;
    // Sorts the batch into entry order (equal rows later ones first); returns per row whether
    // its source is the one of the row before it.
    std::vector<bool> sortBatch(std::vector<RowId> &batch) const;
    // Sorts the batch and merges it in; returns the position of the batch's first row. single:
    // one entry inserted by bisection.
    qsizetype mergeIn(std::vector<RowId> batch, bool single);
    const std::vector<quint32> &sourceRanks() const;

    QCollator m_collator;
    std::vector<Row> m_rows;    // by id
    std::vector<RowId> m_order; // ids in entry order
    // Per position: the row's source file is the one of the row before (in the collation).
    std::vector<bool> m_sameSource;
    // Per position, made from m_sameSource when asked for: rows with the same source file have
    // the same number, rising in entry order.
    mutable std::vector<quint32> m_sourceRanks;
    mutable bool m_ranksValid = false;
    std::vector<std::unique_ptr<TProtocolEntry>> m_entries;
    std::vector<std::shared_ptr<const ZipItemTable>> m_tables;
    // The archives of the rows, each with its key: a run has few of them.
    QStringList m_zipFiles;
    std::vector<QCollatorSortKey> m_zipKeys;
    QHash<QString, quint32> m_zipIndex;
    // Why a file line is a problem, by its table and record (its repeats say the same).
    QHash<quint64, QString> m_problems;
};

// The program's one protocol.
ProtocolList &protocolList();
