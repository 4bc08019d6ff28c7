#pragma once

#include "core/zip/ListedEntries.h"
#include "core/zip/ListedEntry.h"
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipHandles.h"
#include "core/zip/ZipNameIndex.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class UnzipCallbacks;
class ExtractionRoot;
struct zip;

// The choices of one extraction call.
struct ExtractOptions
{
    QString targetFolder;
    bool overwrite = false; // replace existing files without asking; wins over skipOlder
    bool skipOlder = false; // keep existing files that are not older than the entry
    bool usePaths = true;   // recreate the stored folders below the target folder
    // Flush everything written to the disk before the call returns (a restore); temporary
    // copies that are read back and removed at once do without.
    bool durable = false;
    // For a restore of a million files, whose result must not grow with it: the entries are only
    // counted, and each one not extracted is told to UnzipCallbacks::entryNotExtracted.
    bool countOnly = false;
};

enum class EntryOutcome
{
    Extracted, // read to its end with a matching CRC and in place
    Skipped,   // by the replace answer or because the existing file is newer
    Failed,    // damaged, wrong or refused password, not writable, a link entry
};

// Why an entry was not extracted.
enum class ExtractFailure
{
    None,
    UnusableName,          // nothing of the stored name is left to name a file below the target
    LinkEntry,             // a symbolic link, which is never restored as one
    FolderBlocked,         // a link, a file or a folder stands where a folder or the file belongs
    Damaged,               // data unreadable, a CRC mismatch, or an entry outside its room
    WrongPassword,         // every password given was wrong
    PasswordRefused,       // the password prompt was answered without a password
    NotWritable,           // the file could not be written; systemError says why
    UnsupportedMethod,     // compressed in a method this program cannot unpack
    UnsupportedEncryption, // encrypted in a way this program cannot decrypt
};

struct ExtractedEntry
{
    qsizetype index = 0;
    EntryOutcome outcome = EntryOutcome::Failed;
    QString targetPath;          // where the file is (or would have been) written
    QByteArray nativeTargetPath; // the same as the system names it (names need not be UTF-8)
    ExtractFailure failure = ExtractFailure::None;
    int systemError = 0; // errno with NotWritable
};

struct ExtractResult
{
    bool ok = false;        // every selected entry extracted or skipped by choice
    bool cancelled = false; // a callback asked to stop
    bool notOnDisk = false; // durable: flushing the restored files to the disk failed
    // One per selected file entry looked at, in directory order; none with
    // ExtractOptions::countOnly.
    QList<ExtractedEntry> entries;
    int count(EntryOutcome outcome) const { return m_counts[size_t(outcome)]; }
    int looked() const; // file entries looked at, whatever their outcome
    void add(ExtractedEntry entry, bool countOnly);

private:
    int m_counts[3] = {};
};

// Reads zip archives through libzip: the listing with its totals, the comment, and extraction
// with include patterns and the replace, password and per-file callbacks. An archive is outside
// input: a file that is not a sound zip archive fails to open, and a damaged entry fails on its
// own without ever leaving a wrong file behind.
class ZipReader
{
public:
    // Password buffer size handed to UnzipCallbacks::password.
    static constexpr int PasswordBufferSize = 81;
    // Wrong passwords accepted per entry before it fails; keeps a prompt that answers the same
    // wrong password from looping forever.
    static constexpr int MaxPasswordAttempts = 5;

    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    [[nodiscard]] bool open(const QString &archivePath);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    const QString &archivePath() const { return m_path; }
    // Why the last open or extraction failed, for logs and tests; not shown to users.
    const QString &errorText() const { return m_errorText; }
    // Why the last open could not even look for a zip archive (the file is missing, no regular
    // file or unreadable), as a German clause after the file's name; empty otherwise.
    const QString &openProblem() const { return m_openProblem; }

    // Every entry of the central directory, folders included, in directory order; each made
    // when it is asked for.
    ListedEntries entries() const { return ListedEntries(*this); }
    qsizetype entryCount() const { return qsizetype(m_directory.records().size()); }
    ListedEntry entry(qsizetype index) const;
    // Whether the entry is a folder, without making its name.
    bool isFolder(qsizetype index) const;
    quint64 TotalSizeComp() const { return m_totalCompressed; }
    quint64 TotalSize() const { return m_totalSize; }
    unsigned CompFactor() const { return compressionFactor(m_totalSize, m_totalCompressed); }
    // Length in bytes of the archive comment as stored.
    qsizetype cchComment() const { return m_commentLength; }
    QString comment() const;
    // The bytes of an entry's name as stored.
    QByteArray rawName(qsizetype index) const;

    // Index of the entry stored under that name (backslashes count as "/"): an exact match wins,
    // else the first entry equal without regard to case; -1 when there is none. Hashed, so a
    // caller may look up every entry of a large archive.
    qsizetype indexOf(const QString &storedName) const;
    // Index of the entry whose name is exactly these bytes as stored, -1 when there is none: for
    // names that are not valid UTF-8, which no decoded text names exactly. Hashed on first use,
    // as a folder written by an older system may hold thousands of such names.
    qsizetype indexOfRawName(const QByteArray &rawName) const;

    // Indexes of the entries matched by the patterns (an empty list matches every entry), in
    // directory order, folder entries included. unmatched, when given, gets the patterns that
    // match no entry.
    QList<qsizetype> select(const QStringList &patterns, QStringList *unmatched = nullptr) const;

    // Extracts the file entries matched by the patterns (stored names or wildcards; an empty
    // list means every entry). Stored names are looked up, not scanned for, so that extracting
    // one entry at a time stays cheap in large archives.
    ExtractResult extract(const QStringList &patterns, const ExtractOptions &options,
                          UnzipCallbacks &callbacks);
    ExtractResult extractIndexes(const QList<qsizetype> &indexes, const ExtractOptions &options,
                                 UnzipCallbacks &callbacks);

private:
    class Extraction;

    bool fail(const QString &text);
    [[nodiscard]] bool listEntries();
    // libzip's handle, opened when first needed: encrypted entries and methods of its own, and
    // names or a comment that libzip must decode.
    [[nodiscard]] bool openLibzip() const;
    QString decodedName(qsizetype index) const;

    QString m_path;
    mutable QString m_errorText;
    QString m_openProblem;
    mutable ZipArchiveHandle m_archive;
    QFile m_file;                    // our own handle for the local header checks
    ZipCentralDirectory m_directory; // the records and their names, nothing else
    bool m_plainNames = true;        // every name is taken as stored; else libzip decodes them
    quint64 m_totalSize = 0;
    quint64 m_totalCompressed = 0;
    qsizetype m_commentLength = 0;
    // Built on the first lookup: a listing alone does not need them.
    mutable ZipNameIndex m_exactNames;
    mutable ZipNameIndex m_foldedNames;
    mutable ZipNameIndex m_rawNames;
};
