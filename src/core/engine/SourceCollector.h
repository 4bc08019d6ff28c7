#pragma once

#include "core/zip/ZipSourceItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct TSourceFolder;
struct TSourceFile;

// The one walk of an archive run: turns folder and file sources into resolved items (path
// bytes, stored name, mode, time, size) for the zip writer, listing every folder once. A folder
// source with all files (or no wildcards) brings its folder's entries, and with subfolders
// everything below; one with wildcards brings the entries a wildcard matches and, with
// subfolders, does the same in every subfolder (a matching folder comes whole). Hidden entries,
// hidden folders included, come only when the source asks for them. The options of a source
// are its own: nothing carries over to the next source.
//
// A source that is missing or cannot be read, and a subfolder that cannot be entered, is
// reported as a problem instead of being passed over: the backup would silently shrink
// otherwise. A source path that is not absolute names nothing and is reported the same way.
class SourceCollector
{
public:
    using ItemSink = std::function<void(ZipSourceItem &&item)>;
    using CancelCheck = std::function<bool()>;
    using ProblemReport = std::function<void(const QByteArray &nativePath, const QString &reason)>;
    using LinkReport = std::function<void(const QByteArray &nativePath)>;

    SourceCollector(ItemSink sink, CancelCheck cancelRequested, ProblemReport problem = {},
                    LinkReport linkSkipped = {});

    // True when the source was there to be walked; false when it was reported as a problem.
    bool zipFolderSource(const TSourceFolder &source);
    // A file the user named is stored whatever its name (a hidden one as well), or reported.
    bool zipFileSource(const TSourceFile &source);

    // The tokens of a wildcard list: maximal runs of characters above the blank, so blanks,
    // tabs and line breaks all separate.
    static QStringList wildcardTokens(const QString &wildcards);

private:
    bool cancelRequested() const { return m_cancelRequested && m_cancelRequested(); }
    void report(const QByteArray &nativePath, const QString &reason) const;

    ItemSink m_sink;
    CancelCheck m_cancelRequested;
    ProblemReport m_problem;
    LinkReport m_linkSkipped;
};
