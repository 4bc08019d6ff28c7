#pragma once

#include "core/util/FileDescriptor.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/stat.h>
#include <vector>

// The folder an extraction writes into. Everything below it is reached component by component
// from an open descriptor of the folder, never through a path string, and no component may be a
// link: whatever links stand in the folder and whatever an entry's name holds, nothing outside
// it is created or changed.
class ExtractionRoot
{
public:
    // Opens the folder the user chose, creating it with its missing parents. The chosen path
    // itself may run through links; only what lies below it is guarded.
    [[nodiscard]] bool open(const QString &path);
    const QString &path() const { return m_path; }

    // The folder made of the first count components below the target folder, creating missing
    // ones; -1 when a component is a link, a file, or cannot be made. The descriptor stays owned
    // here and is valid until the next call. The descriptors of the last folder chain are kept,
    // so that the entries of one folder, which archives store together, cost no walk each: a
    // folder once opened stays the same folder even if its name is later moved or replaced by a
    // link, so what is written through it never lands outside what this walk checked.
    // Every folder opened here is cleared of the temporary files an earlier, killed extraction
    // left (PendingFile::removeLeftovers), once per extraction.
    int openFolder(const QByteArrayList &components, qsizetype count);
    // The folder of these components is wanted even when it stays empty (a folder entry).
    void keepFolder(const QByteArrayList &components);
    // Removes the folders this extraction made that are still empty and not wanted, deepest
    // first: what was made for files that were then not written.
    void removeUnusedFolders();
    // Writes what this process put below the target folder to the disk (one call for a whole
    // extraction instead of one per file); false when the disk reports an error.
    [[nodiscard]] bool sync() const;

    // Status of a name in an opened folder without following a link; nothing when it is absent.
    static std::optional<struct stat> existing(int folder, const QByteArray &name);

    // The components below the target folder that an entry's stored name gives: separated by "/"
    // (a "\" is part of a name, as on Linux), no empty, ".", ".." or drive ("C:") parts, control
    // characters (C0, DEL, C1) replaced by "_". Without paths only the last component. Empty when
    // nothing usable is left.
    static QStringList safeComponents(const QString &storedName, bool usePaths);
    // The same for a stored name kept as its bytes (not valid UTF-8): C0 and DEL bytes become
    // "_", every other byte stays, so that the file gets back the name it had.
    static QByteArrayList safeRawComponents(const QByteArray &storedName, bool usePaths);

private:
    QString m_path;
    FileDescriptor m_root;
    QByteArrayList m_created;            // folders made here, "/"-joined, in the order made
    QSet<QByteArray> m_wanted;           // folders of folder entries, "/"-joined
    QSet<QByteArray> m_cleared;          // folders already cleared of leftovers, "/"-joined
    QByteArrayList m_chainNames;         // the components of the folder opened last
    std::vector<FileDescriptor> m_chain; // one open descriptor per component of m_chainNames
};
