#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <utility>
#include <vector>

// Finds the folders of a long folder list by their last name without regard to case, without
// running through the whole list: (hash of the case-folded last name, list index) pairs sorted
// by hash. Sixteen bytes per folder, so a list of a million folders costs 16 MB.
class FolderNameIndex
{
public:
    // folders: paths with trailing separator. The index refers to the list by position; it is
    // rebuilt when the list changes.
    void build(const QStringList &folders);
    void clear();

    // Positions (ascending) of the folders whose last name equals name without regard to case.
    QList<int> find(const QStringList &folders, QStringView name) const;

    // The last folder name of a path with trailing separator ("/a/Daten/" gives "Daten").
    static QStringView lastName(QStringView path);

private:
    static std::size_t keyOf(QStringView name);

    std::vector<std::pair<std::size_t, int>> m_entries;
};
