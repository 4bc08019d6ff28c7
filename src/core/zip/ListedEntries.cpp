/*
 * Passes size and element access on to the reader; neither the sequence nor its iterator keeps an
 * entry.
 */
#include "core/zip/ListedEntries.h"

#include "core/zip/ZipReader.h"

size_t ListedEntries::size() const
{
    return size_t(m_reader.entryCount());
}

ListedEntry ListedEntries::operator[](size_t index) const
{
    return m_reader.entry(qsizetype(index));
}

ListedEntry ListedEntries::const_iterator::operator*() const
{
    return m_reader->entry(qsizetype(m_index));
}
