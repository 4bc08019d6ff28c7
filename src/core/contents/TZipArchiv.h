#pragma once

#include "core/contents/CaseInsensitiveIndex.h"
#include "core/contents/TQuellInfosList.h"
#include "core/contents/TZipEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct ListedEntry;
class ZipReader;

// One extension of the archive with the mark the user can set in the file type dialog.
struct Extension
{
    QString Ext; // lower case, with its dot; empty for names without a dot
    bool Ticked = false;
};

// Description and icon index of an extension; the file type descriptions fill it in.
using FileTypeLookup = std::function<int(const QString &extension, QString &description)>;

// The in-memory directory of the archive listed last: its file entries, the totals of the
// listing, the comment and the extensions that occur. Listing also groups the entries by folder
// into the list handed to the constructor.
class TZipArchiv
{
public:
    explicit TZipArchiv(TQuellInfosList &groups);
    ~TZipArchiv();
    TZipArchiv(const TZipArchiv &) = delete;
    TZipArchiv &operator=(const TZipArchiv &) = delete;

    // Lists the archive into the directory; false when it cannot be read as a zip archive.
    [[nodiscard]] bool Open(const QString &archivePath);
    // Reads the comment of ArchivePath() into Comment(); false leaves Comment() as it was.
    [[nodiscard]] bool ReadComment();
    // Frees the entries, empties the extensions and the archive path; the comment stays.
    void Reset();
    void ClearEntries();

    qsizetype EntryCount() const { return qsizetype(m_entries.size()); }
    // nullptr outside 0..EntryCount()-1
    TZipEntry *GetEntry(qsizetype index) const;
    // The entry that stores the file at that path: the longest stored path that ends the file's
    // path wins, else any entry of that name; nullptr when none fits. Without regard to case,
    // but an exact match wins over one that differs in case only.
    TZipEntry *FindEntry(const QString &filePath) const;

    quint64 TotalCompressed() const { return m_totalCompressed; }
    quint64 TotalUncompressed() const { return m_totalUncompressed; }
    unsigned TotalFactor() const { return m_totalFactor; }
    bool HasComment() const { return m_commentLength != 0; }

    const std::vector<std::unique_ptr<TZipEntry>> &Entries() const { return m_entries; }
    QList<Extension> &Extensions() { return m_extensions; }
    const QList<Extension> &Extensions() const { return m_extensions; }
    const QString &ArchivePath() const { return m_archivePath; }
    const QString &Comment() const { return m_comment; }

    void AddEntry(std::unique_ptr<TZipEntry> entry);
    void AddExtension(const QString &extension);
    // Makes the directory entry of one listed entry; folder entries make none.
    void SendApplicationMessage(const ListedEntry &listed);

    void setFileTypeLookup(FileTypeLookup lookup);
    // The comment as the directory keeps it: a carriage return before every line feed.
    static QString commentText(const QString &comment);

private:
    void applyListing(const ZipReader &reader);
    // False when the extension was not met before in this listing.
    bool typeOf(const QString &extension, TZipEntry &entry);
    void buildIndex() const;

    TQuellInfosList &m_groups;
    std::vector<std::unique_ptr<TZipEntry>> m_entries;
    QList<Extension> m_extensions;
    QString m_archivePath;
    QString m_comment;
    quint64 m_totalCompressed = 0;
    quint64 m_totalUncompressed = 0;
    unsigned m_totalFactor = 0;
    qsizetype m_commentLength = 0;
    FileTypeLookup m_fileTypeLookup;
    QHash<QString, std::pair<QString, int>> m_typeCache; // per listing
    // FindEntry's index by stored path and by name. Built on the first FindEntry: the contents
    // page lists archives without ever looking an entry up.
    mutable CaseInsensitiveIndex m_byPath{CaseInsensitiveIndex::Key::StoredPath};
    mutable CaseInsensitiveIndex m_byName{CaseInsensitiveIndex::Key::Name};
    mutable bool m_indexBuilt = false;
};

// The program's one directory and its folder groups.
TQuellInfosList &QuellInfosList();
TZipArchiv &ZipArchiv();
