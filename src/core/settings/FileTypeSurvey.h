#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// The file-type survey of a folder: which extensions it holds and how many files of each,
// merged with the wildcards a folder source already has, and the files of one type.

// Lower-cases the letters A to Z only, as the survey compares extensions and patterns.
QString lowerAsciiLetters(QString text);
// The single patterns of a wildcard text, lower-cased, split at blanks and line breaks.
QStringList splitIncomingWildcards(const QString &wildcards);

// What a scan found. Counts are keyed by the lower-cased extension with its dot.
struct FileTypeScanResult
{
    QHash<QString, int> counts;
    qint64 files = 0;          // regular files, linked ones included, with or without extension
    qint64 skippedEntries = 0; // FIFOs, sockets, devices, links to folders, broken links
    qint64 unreadableFolders = 0;
    bool complete = false; // false when the scan was stopped
};

// Progress of a scan: top-level parts done of all (the folder's own files and each subfolder
// count as one part each), files seen so far.
using FileTypeScanProgress = std::function<void(int partsDone, int partsTotal, qint64 files)>;

// Counts the files of the folder by extension, every entry included (hidden ones too); with
// recursion every subfolder whose name does not begin with "." as well. Links to folders are
// never followed; FIFOs, sockets and devices are never opened. Runs on any thread; stop ends it
// early with complete false.
FileTypeScanResult scanFileTypes(const QString &folder, bool recursive,
                                 const std::atomic<bool> &stop,
                                 const FileTypeScanProgress &progress = {});

// One row of the type list: a pattern ("*" and the extension, or an incoming pattern of its
// own form), its file count and whether it is checked.
struct FileTypeRow
{
    QString pattern;
    int count = 0;
    bool checked = false;
};

// The rows of the type list, sorted by pattern without regard to case.
class FileTypeSurvey
{
public:
    // The found extensions as unchecked rows, then each incoming pattern checked: an existing
    // row when one has its text (without regard to case), otherwise a new row with count 0.
    void load(const QStringList &incomingPatterns, const QHash<QString, int> &counts);

    const std::vector<FileTypeRow> &rows() const { return m_rows; }
    void setChecked(int row, bool checked);
    // Checks the rows with files and unchecks those without.
    void checkAllPresent();
    // The patterns of the checked rows in row order, joined by blanks.
    QString result() const;

private:
    int findPattern(const QString &pattern) const;
    void insertSorted(FileTypeRow row);

    std::vector<FileTypeRow> m_rows;
};

// A file of the chosen type: its name, the subfolder it lies in relative to the surveyed
// folder (empty for the folder itself, else beginning with a separator), size and time.
struct SurveyFile
{
    QString name;
    QString subfolder;
    qint64 size = 0;
    QDateTime modified;
};

// The files of the folder that match the pattern (without regard to case; "*.*" matches every
// name), with recursion those of every subfolder whose name does not begin with "." too,
// sorted by name. Folders, links to folders, FIFOs and sockets are never listed. A set stop
// flag ends the walk early with what was found so far.
std::vector<SurveyFile> listFilesOfType(const QString &folder, const QString &pattern,
                                        bool recursive, const std::atomic<bool> *stop = nullptr);

// "brief.doc" in the surveyed folder, "brief.doc  [../Alt/2009]" in a subfolder of it.
QString surveyFileLabel(const SurveyFile &file);
// The size in KB, rounded to the nearest integer with halves to the even neighbour: "2 KB".
QString surveyFileSizeText(qint64 bytes);
