#pragma once

#include "core/engine/ProtocolList.h"
#include "core/engine/TProtocolEntry.h"
#include "core/zip/ZipWriterObserver.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class RunObserver;
class ZipItemTable;

// The store notification of one archive write: makes a protocol entry for every file the
// writer stores and one for every file it could not read. The entries wait here until the
// archive is complete on disk, so that the protocol never lists a file of an archive that
// was not written. A file's line is its row in the writer's item table and two codes: the
// protocol keeps the table, so no text is made per file until a row is shown.
class ProtocolRecorder : public ZipWriterObserver
{
public:
    // A stored file whose name the archive held before the run was updated, any other added.
    ProtocolRecorder(RunObserver &observer, const QString &zipPath, bool verify);

    // The table for the writer's items: the lines of stored files refer to its rows.
    const std::shared_ptr<ZipItemTable> &itemTable() const { return m_table; }

    void storeNotification(const ZipSourceItem &item) override;
    void sourceFailed(const ZipSourceItem &item, const QString &reason) override;
    void sourceChanged(const ZipSourceItem &item) override;
    void storedAgain(const ZipSourceItem &item) override;
    void upToDate(const ZipSourceItem &item) override;
    void itemRefused(const ZipSourceItem &item, const QString &reason) override;
    void entryReplaced(const ZipSourceItem &replaced) override;
    void sourceProblem(const QByteArray &nativePath, const QString &reason) override;
    void progress(qint64 done, qint64 total) override;
    bool isCancelRequested() override;

    // A link the walk passed over because it leads nowhere; counted in the summary.
    void linkSkipped();
    // The sources matched no file: the archive stays as it was, which the user must hear of.
    void nothingFound();
    // Every file the walk matched must have ended as stored, up to date, or a problem line. A
    // mismatch (a file lost between walk, writer and protocol) becomes a problem line itself;
    // false then.
    bool checkAccount(qint64 matchedFiles);

    // True when files were reported but every one of them failed: nothing could be stored.
    bool onlyFailures() const;
    // True when any line is a problem that keeps the archive from holding everything.
    bool hasProblems() const;
    // Moves the entries into the protocol and counts them; the entries to verify are appended
    // to the verification list. Failed files count as problems.
    void commitTo(ProtocolList &protocol, std::vector<ProtocolList::RowId> &verificationList);

private:
    using FileLine = ProtocolList::FileLine;

    // The item's row in the table; an item the writer did not keep there (one told directly)
    // gets a row, one per stored name.
    quint32 recordOf(const ZipSourceItem &item);
    FileLine &entryFor(const ZipSourceItem &item);
    void addProblem(const QString &sourceFile, quint8 verifyCode, const QString &reason);
    int takeUpToDate(quint32 record);

    RunObserver &m_observer;
    QString m_zipPath;
    bool m_verify;
    std::shared_ptr<ZipItemTable> m_table;
    std::vector<FileLine> m_entries;
    // Per table row: its index in m_entries plus one, 0 for none.
    std::vector<quint32> m_entryOfRecord;
    // Items told directly, by stored name bytes: two names that are not UTF-8 can read the same.
    QHash<QByteArray, quint32> m_ownRecords;
    // Why a stored file's line is a problem, by its record.
    QHash<qint64, QString> m_entryProblems;
    // Lines for what was not stored and is no entry of the archive: a missing source, a folder
    // that cannot be listed, a file replaced by another of the same stored name.
    std::vector<std::unique_ptr<TProtocolEntry>> m_problems;
    // Files that further name lists matched once more, by record: each repeat is one more
    // protocol entry, as the file was reached through one more source.
    QHash<quint32, int> m_repeats;
    // Update mode: files the archive holds as they are, by record: a bit for the first time, a
    // count for more.
    std::vector<bool> m_upToDateOnce;
    QHash<quint32, int> m_upToDateMore;
    qint64 m_upToDateCount = 0;
    qsizetype m_failures = 0;
    // Matched files that ended as a problem line of their own (replaced, refused).
    qint64 m_problemItems = 0;
    int m_skippedLinks = 0;
};
