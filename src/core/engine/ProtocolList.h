#pragma once

#include "core/engine/TProtocolEntry.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <memory>
#include <optional>
#include <vector>

// The protocol of the last run: owns its entries and keeps them in entry order (source file,
// then archive, each compared with the user locale's case-insensitive collation), together
// with the run's counters. Lives from start-up to exit; a run empties it before it starts.
class ProtocolList
{
public:
    ProtocolList();

    // Inserts the entry at its place in entry order, found by bisection; an entry equal to
    // one already present goes in front of the equal entry the search met. Returns the row.
    qsizetype insert(std::unique_ptr<TProtocolEntry> entry);
    // Inserts a whole batch, each entry at its place in entry order (equal entries in front of
    // those present), by sorting the batch and merging it in: a run of 100,000 files costs
    // n log n instead of shifting the list once per file.
    void insertAll(std::vector<std::unique_ptr<TProtocolEntry>> entries);
    // Frees every entry. The counters stay; ResetCounters clears them.
    void clear();
    void resetCounters();

    qsizetype count() const { return qsizetype(m_rows.size()); }
    // nullptr outside 0..count()-1
    TProtocolEntry *at(qsizetype row) const;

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
    struct Row
    {
        std::unique_ptr<TProtocolEntry> entry;
        QCollatorSortKey sourceKey;
        QCollatorSortKey zipKey;
    };

    Row makeRow(std::unique_ptr<TProtocolEntry> entry);
    static int compareRows(const Row &a, const Row &b);

    QCollator m_collator;
    // The archive paths of a run are all the same: one key per archive, shared by its rows.
    QString m_lastZipFile;
    std::optional<QCollatorSortKey> m_lastZipKey;
    std::vector<Row> m_rows;
};

// The program's one protocol.
ProtocolList &protocolList();
