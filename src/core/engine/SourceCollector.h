#pragma once

#include "core/zip/ZipOptions.h"

#include <QString>
#include <QStringList>

#include <functional>

struct TSourceFolder;
struct TSourceFile;

// One name list of a source, as it is handed to the zip writer.
struct ZipCall
{
    QStringList names;
    QString baseFolder; // relative names are resolved against it (the working folder)
    // Followed by a stored file name, the full path of the source file.
    QString rootPrefix;
    ZipOptions options;
};

// Turns folder and file sources into name lists for the zip writer. The writer expands the
// wildcards itself; the only listing done here is the walk through the subfolders of a folder
// source with a wildcard list and subfolders. The per-source options are written into the
// engine's one option record and never reset between sources, so a file source sees the
// recursion and hidden values of the folder source before it.
class SourceCollector
{
public:
    using ArchiveCall = std::function<void(const ZipCall &call)>;
    using CancelCheck = std::function<bool()>;

    SourceCollector(ZipOptions &options, ArchiveCall archive, CancelCheck cancelRequested);

    void ZipFolderSource(const TSourceFolder &source);
    void ZipFileSource(const TSourceFile &source);

    // The root prefix of the last name list.
    const QString &RootPrefix() const { return m_rootPrefix; }

    // The tokens of a wildcard list: maximal runs of characters above the blank, so blanks,
    // tabs and line breaks all separate.
    static QStringList WildcardTokens(const QString &wildcards);

private:
    void zipOneFolder(const QStringList &tokens, const QString &currentFolder, bool fullPaths,
                      const QString &sourceFolder);
    void zipFolderTree(const QStringList &tokens, const QString &currentFolder, bool fullPaths,
                       const QString &sourceFolder);
    bool cancelRequested() const { return m_cancelRequested && m_cancelRequested(); }

    ZipOptions &m_options;
    ArchiveCall m_archive;
    CancelCheck m_cancelRequested;
    QString m_rootPrefix;
};
