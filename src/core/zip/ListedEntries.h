#pragma once

#include "core/zip/ListedEntry.h"

#include <cstddef>
#include <iterator>

class ZipReader;

// The entries of a listing as a read-only sequence. Each ListedEntry is made when it is asked
// for, from the compact directory records the reader keeps: an archive of a million entries
// costs no million texts.
class ListedEntries
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ListedEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ListedEntry;

        const_iterator() = default;
        // Holds the reader, not the sequence: an iterator outlives the temporary sequence that
        // entries() returns.
        const_iterator(const ZipReader *reader, size_t index) : m_reader(reader), m_index(index) {}
        ListedEntry operator*() const;
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }

    private:
        const ZipReader *m_reader = nullptr;
        size_t m_index = 0;
    };

    explicit ListedEntries(const ZipReader &reader) : m_reader(reader) {}

    size_t size() const;
    bool empty() const { return size() == 0; }
    ListedEntry operator[](size_t index) const;
    const_iterator begin() const { return {&m_reader, 0}; }
    const_iterator end() const { return {&m_reader, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

private:
    const ZipReader &m_reader;
};
