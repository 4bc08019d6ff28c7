#pragma once

#include "core/zip/UnzipCallbacks.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What to restore from which archive to where: the choices of the extraction dialog.
struct ExtractionRequest
{
    enum class Selection
    {
        All,      // every entry
        Marked,   // the entries named in markedNames
        Patterns, // the entries matching patterns; an empty list means every entry
    };

    QString archivePath;
    QString targetFolder;
    Selection selection = Selection::All;
    QStringList markedNames; // stored names ("/" separated) of the marked entries
    QStringList patterns;    // names and wildcards (SplitPatterns of a "Folgende Dateien:" text)
    bool overwrite = false;  // replace existing files without asking; wins over skipOlder
    bool skipOlder = false;  // keep existing files that are not older than the entry
    bool usePaths = true;    // recreate the stored folders below the target folder
};

// An existing file the entry would replace, with both files' sizes and times.
struct ReplaceQuestion
{
    QString targetPath;
    quint64 existingSize = 0;
    QDateTime existingModified;
    quint64 newSize = 0;
    QDateTime newModified;
};

struct PasswordReply
{
    PasswordAnswer answer = PasswordAnswer::Skip;
    QString password;
    bool forAll = false; // "Alle": the password is tried first for every further entry
};

// An entry that was not restored, with the reason in German.
struct NotRestoredEntry
{
    QString name; // stored name
    QString reason;
    bool byChoice = false; // kept by the choices or answers of the user, not a failure
};

// What a restore asks of the one who started it: the GUI answers with its prompts and status
// window, the command line from its options and the terminal, tests from scripts. Every call
// happens inside ArchiveExtractor::run on its thread.
class ExtractionDecisions
{
public:
    virtual ~ExtractionDecisions() = default;

    virtual ReplaceAnswer replace(const ReplaceQuestion &question) = 0;
    // wrongBefore: the password given last for this entry was wrong. At most maxLength
    // characters of the reply are used.
    virtual PasswordReply password(const QString &entryName, bool wrongBefore, int maxLength) = 0;
    // Before the first entry: how many file entries the restore will look at.
    virtual void started(int total) { Q_UNUSED(total) }
    // Before each file entry: its number (from 1) and the status text that names it.
    virtual void entryStarted(int number, const QString &statusText)
    {
        Q_UNUSED(number)
        Q_UNUSED(statusText)
    }
    // Asked before each entry and between blocks of its data.
    virtual bool cancelRequested() { return false; }
    // Each file entry that was skipped or failed, as it happens.
    virtual void entryNotRestored(const NotRestoredEntry &entry) { Q_UNUSED(entry) }
};

struct ExtractionOutcome
{
    enum class Status
    {
        Done,              // every selected entry was looked at
        ArchiveUnreadable, // no zip archive, or a damaged one
        TargetUnusable,    // the target folder could not be created or opened
        NothingMatched,    // the patterns match no entry of the archive
        Cancelled,         // stopped on request; no file is half-written
    };

    Status status = Status::Done;
    int total = 0; // file entries selected
    int restored = 0;
    int skipped = 0; // by choice
    int failed = 0;
    bool notOnDisk = false; // the restored files could not be flushed to the disk
    // With ArchiveUnreadable: why the file could not even be looked at ("existiert nicht"), as
    // a clause after its name; empty when it is no zip archive or a damaged one.
    QString archiveProblem;
    QStringList unmatchedPatterns; // patterns that match no entry, as given
    // The first ShownNames of those failed and of those skipped, in directory order: a restore
    // of a million files keeps no line for each (ExtractionDecisions::entryNotRestored hears of
    // every one).
    static constexpr int ShownNames = 5;
    QList<NotRestoredEntry> notRestored;

    // Counts an entry not restored, and keeps it while fewer than ShownNames of its kind are.
    void count(NotRestoredEntry entry);
    // The one error message after a restore in which entries failed: how many, and the first
    // few names with their reasons. Empty when none failed (entries kept by choice are no
    // failure).
    QString failureMessage() const;
    // "3 von 4 Dateien extrahiert, 1 übersprungen, 0 nicht extrahiert".
    QString summaryText() const;
    // What the user is told after every restore: the entries that failed and those kept by
    // choice with their reasons (the first few of each), the patterns that matched nothing, a
    // failed flush, and the summary. For a restore that failed as a whole, why it did.
    QString reportText(const QString &archivePath, const QString &targetFolder) const;
    // Whether the report is about a problem (anything not restored that the user did not choose
    // to keep) rather than a plain result.
    bool hasProblem() const;
};

// Restores entries of an archive into a folder, with every safety rule of extraction: nothing
// outside the target folder, no link followed or made, every file written under a temporary
// name and renamed only when its data was read to the end with a matching CRC, stored times
// restored, memory flat in the size of an entry.
class ArchiveExtractor
{
public:
    // Text of the status window for an entry being restored.
    static QString statusText(const QString &storedName);
    // Message when the restored files could not be flushed to the disk.
    static QString notOnDiskText();
    // Text above the password edit, for the first request or after a wrong password.
    static QString passwordPromptText(const QString &entryName, bool wrongBefore);
    // A restore that could not start, said in full sentences.
    static QString unreadableArchiveText(const QString &archivePath, const QString &problem);
    static QString targetUnusableText(const QString &targetFolder);
    static QString unmatchedPatternText(const QString &pattern);
    // The patterns of a "Folgende Dateien:" text: runs of characters above the blank.
    static QStringList splitPatterns(const QString &text);

    static ExtractionOutcome run(const ExtractionRequest &request, ExtractionDecisions &decisions);
};
