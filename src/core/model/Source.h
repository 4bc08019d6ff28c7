#pragma once

#include <QString>

// Source kind tags: an entry of the sources tree points at a source without owning it and
// tells the two records apart by this tag.
inline constexpr qint32 FileSourceKind = 0;
inline constexpr qint32 FolderSourceKind = 1;

// What folder and file sources have in common. Sources are always owned and destroyed through
// their own type, never through this base (hence the protected, non-virtual destructor).
struct Source
{
    qint32 Kind;
    QString Path;
    bool FullPaths = false;
    qint32 IconIndex = -1; // runtime only: -1 until the icon is first looked up

protected:
    explicit Source(qint32 kind) : Kind(kind) {}
    ~Source() = default;
    Source(const Source &) = default;
    Source &operator=(const Source &) = default;
};
