#pragma once

#include "core/zip/ZipOptions.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>
#include <utility>
#include <vector>

struct TSourceFolder;
struct TSourceFile;

// One name list of a source, as it is handed to the zip writer. Names and folder are the file
// system's bytes, so that a folder whose name is not valid UTF-8 is reached all the same.
struct ZipCall
{
    QByteArrayList names;
    QByteArray baseFolder; // relative names are resolved against it (the working folder)
    // Followed by a stored file name, the full path of the source file.
    QString rootPrefix;
    ZipOptions options;
};

// Turns folder and file sources into name lists for the zip writer. The writer expands the
// wildcards itself; the only listing done here is the walk through the subfolders of a folder
// source with a wildcard list and subfolders. The per-source options are written into the
// engine's one option record and never reset between sources, so a file source sees the
// recursion and hidden values of the folder source before it.
//
// A source that is missing or cannot be read, and a subfolder of the walk that cannot be
// entered, is reported as a problem instead of being passed over: the backup would silently
// shrink otherwise. A source path that is not absolute names nothing (there is no working
// folder to resolve it against) and is reported the same way.
class SourceCollector
{
public:
    using ArchiveCall = std::function<void(const ZipCall &call)>;
    using CancelCheck = std::function<bool()>;
    using ProblemReport = std::function<void(const QByteArray &nativePath, const QString &reason)>;

    SourceCollector(ZipOptions &options, ArchiveCall archive, CancelCheck cancelRequested,
                    ProblemReport problem = {});

    // True when the source was there to be zipped; false when it was reported as a problem.
    bool ZipFolderSource(const TSourceFolder &source);
    bool ZipFileSource(const TSourceFile &source);

    // The root prefix of the last name list.
    const QString &RootPrefix() const { return m_rootPrefix; }

    // The tokens of a wildcard list: maximal runs of characters above the blank, so blanks,
    // tabs and line breaks all separate.
    static QStringList WildcardTokens(const QString &wildcards);

private:
    bool zipOneFolder(const QByteArrayList &tokens, const QByteArray &currentFolder, bool fullPaths,
                      const QByteArray &sourceFolder);
    void zipFolderTree(const QByteArrayList &tokens, const QByteArray &currentFolder,
                       bool fullPaths, const QByteArray &sourceFolder);
    bool cancelRequested() const { return m_cancelRequested && m_cancelRequested(); }
    void report(const QByteArray &nativePath, const QString &reason) const;

    ZipOptions &m_options;
    ArchiveCall m_archive;
    CancelCheck m_cancelRequested;
    ProblemReport m_problem;
    QString m_rootPrefix;
    // Device and inode of the folders on the walk's current path: no folder is entered below
    // itself, whatever the file system offers (bind mounts).
    std::vector<std::pair<dev_t, ino_t>> m_walkPath;
};
