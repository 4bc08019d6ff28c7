#include "core/contents/ContentsTableModel.h"

#include "core/contents/TZipArchiv.h"
#include "core/model/DayCount.h"
#include "core/util/Collation.h"
#include "core/util/CollationRanks.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// How equal texts of a column lie in the directory.
enum class Repeats
{
    InRuns,   // next to each other if at all: names, and the paths of a folder's entries
    Scattered // all over: the few type names
};

// Dense ranks of one text of the entries in the collation: equal texts share a rank. Each text
// is ranked once per run of equal ones, or once at all where repeats are scattered, so that a
// listing of many entries in few folders or types stays cheap; equal texts that the cheap way
// leaves apart still get one rank.
std::vector<int> entryRanks(const TZipArchiv &archive, const QCollator &collator,
                            QString TZipEntry::*field, Repeats repeats)
{
    const auto &entries = archive.Entries();
    QHash<QStringView, int> distinctIndex;
    std::vector<QStringView> distinct;
    std::vector<int> distinctOfEntry(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const QStringView text = (*entries[i]).*field;
        if (!distinct.empty() && distinct.back() == text) {
            distinctOfEntry[i] = int(distinct.size()) - 1;
            continue;
        }
        if (repeats == Repeats::Scattered) {
            const auto known = distinctIndex.constFind(text);
            if (known != distinctIndex.cend()) {
                distinctOfEntry[i] = known.value();
                continue;
            }
            distinctIndex.insert(text, int(distinct.size()));
        }
        distinctOfEntry[i] = int(distinct.size());
        distinct.push_back(text);
    }
    const std::vector<int> rankOfDistinct = collationRanks(distinct, collator);
    std::vector<int> ranks(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        ranks[i] = rankOfDistinct[size_t(distinctOfEntry[i])];
    return ranks;
}

// Dates that lie less than a day apart compare equal. Taken pair by pair that is no ordering
// (a, a+0.6 and a+1.2 would make the first and the last equal to the middle one but not to each
// other, and a sort could then put a day-later entry first). So the dates are cut into runs:
// a run starts at the earliest date not yet placed and takes every date less than a day after
// it. Rows of one run are less than a day apart and compare equal; rows a day or more apart
// always lie in different runs and keep their date order.
std::vector<int> dateRuns(const TZipArchiv &archive)
{
    const auto &entries = archive.Entries();
    std::vector<int> byDate(entries.size());
    std::iota(byDate.begin(), byDate.end(), 0);
    std::stable_sort(byDate.begin(), byDate.end(), [&entries](int a, int b) {
        return entries[size_t(a)]->DateTime < entries[size_t(b)]->DateTime;
    });
    std::vector<int> runs(entries.size());
    int run = -1;
    double runStart = 0;
    for (int index : byDate) {
        const double date = entries[size_t(index)]->DateTime;
        if (run < 0 || !(date - runStart < 1.0)) {
            ++run;
            runStart = date;
        }
        runs[size_t(index)] = run;
    }
    return runs;
}

} // namespace

struct ContentsTableModel::SortKeys
{
    std::vector<int> name;
    std::vector<int> path;
    std::vector<int> type;
    std::vector<int> date;
};

ContentsTableModel::ContentsTableModel(const TZipArchiv &archive, QObject *parent)
    : QAbstractTableModel(parent), m_archive(archive)
{}

ContentsTableModel::~ContentsTableModel() = default;

int ContentsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int ContentsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const TZipEntry *ContentsTableModel::entryAt(int row) const
{
    if (row < 0 || size_t(row) >= m_order.size())
        return nullptr;
    return m_archive.GetEntry(m_order[size_t(row)]);
}

void ContentsTableModel::setIconProvider(IconProvider provider)
{
    m_iconProvider = std::move(provider);
}

QVariant ContentsTableModel::data(const QModelIndex &index, int role) const
{
    const TZipEntry *entry = index.isValid() ? entryAt(index.row()) : nullptr;
    if (entry == nullptr)
        return {};
    const int column = index.column();
    if (role == Qt::DecorationRole)
        return column == ColName && m_iconProvider ? m_iconProvider(entry->IconIndex) : QVariant();
    if (role == Qt::TextAlignmentRole) {
        const bool number = column == ColSize || column == ColFactor || column == ColCompressed;
        return number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    const QLocale locale;
    switch (column) {
    case ColName:
        return entry->Name;
    case ColDate: {
        const QDateTime when = dayCountToDateTime(entry->DateTime);
        if (!when.isValid())
            return QString();
        return QString(locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                       locale.toString(when.time(), QLocale::ShortFormat));
    }
    case ColSize:
        return locale.toString(qulonglong(entry->Size));
    case ColFactor:
        return QString(QString::number(entry->Factor) + QLatin1Char('%'));
    case ColCompressed:
        return locale.toString(qulonglong(entry->CompressedSize));
    case ColType:
        return entry->TypeName;
    case ColPath:
        return entry->Path;
    }
    return {};
}

QVariant ContentsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole) {
        const bool number = section == ColSize || section == ColFactor || section == ColCompressed;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole)
        return {};
    static const QStringList captions{QStringLiteral("Name"),        QStringLiteral("Datum"),
                                      QStringLiteral("Größe"),       QStringLiteral("Faktor"),
                                      QStringLiteral("Komprimiert"), QStringLiteral("Dateityp"),
                                      QStringLiteral("Pfad")};
    return section >= 0 && section < captions.size() ? QVariant(captions.at(section)) : QVariant();
}

void ContentsTableModel::ShowContents()
{
    beginResetModel();
    m_keys.reset();
    m_order.resize(size_t(m_archive.EntryCount()));
    std::iota(m_order.begin(), m_order.end(), 0);
    sortRows();
    endResetModel();
}

void ContentsTableModel::clear()
{
    beginResetModel();
    m_keys.reset();
    m_order.clear();
    endResetModel();
}

void ContentsTableModel::columnClick(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    if (column == m_sortColumn)
        m_descending = !m_descending;
    m_sortColumn = column;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowOfIndex(m_order.size());
    for (size_t row = 0; row < m_order.size(); ++row)
        rowOfIndex[size_t(m_order[row])] = int(row);
    QList<int> indexOfBefore;
    indexOfBefore.reserve(before.size());
    for (const QModelIndex &index : before)
        indexOfBefore.append(m_order[size_t(index.row())]);
    sortRows();
    for (size_t row = 0; row < m_order.size(); ++row)
        rowOfIndex[size_t(m_order[row])] = int(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOfIndex[size_t(indexOfBefore.at(i))], before.at(i).column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ContentsTableModel::setSortState(int column, bool descending)
{
    m_sortColumn = column >= 0 && column < ColumnCount ? column : NoSortColumn;
    m_descending = descending;
}

const ContentsTableModel::SortKeys &ContentsTableModel::sortKeys(int column) const
{
    if (!m_keys)
        m_keys = std::make_unique<SortKeys>();
    const size_t count = m_archive.Entries().size();
    const bool byText = column == ColName || column == ColType || column == ColPath;
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    const auto textRanks = [&](std::vector<int> &ranks, QString TZipEntry::*field,
                               Repeats repeats) {
        if (ranks.size() != count)
            ranks = entryRanks(m_archive, collator, field, repeats);
    };
    if (byText) {
        textRanks(m_keys->name, &TZipEntry::Name, Repeats::InRuns);
        textRanks(m_keys->path, &TZipEntry::Path, Repeats::InRuns);
    }
    if (column == ColType)
        textRanks(m_keys->type, &TZipEntry::TypeName, Repeats::Scattered);
    if (column == ColDate && m_keys->date.size() != count)
        m_keys->date = dateRuns(m_archive);
    return *m_keys;
}

void ContentsTableModel::sortRows()
{
    if (m_sortColumn == NoSortColumn) {
        std::sort(m_order.begin(), m_order.end());
        return;
    }
    const SortKeys &keys = sortKeys(m_sortColumn);
    const auto &entries = m_archive.Entries();
    // Each row's whole sort key is put together once, next to its directory index, so the sort
    // compares plain numbers in one array instead of looking every row up per comparison.
    // Equal keys keep directory order in both directions: the index is compared last and a
    // descending sort inverts the key only.
    struct RowKey
    {
        quint64 high;
        quint64 low;
        int index;
    };
    const auto rank = [](const std::vector<int> &ranks, int index) {
        return quint64(quint32(ranks[size_t(index)]));
    };
    const auto pair = [&rank](const std::vector<int> &first, const std::vector<int> &second,
                              int index) { return rank(first, index) << 32 | rank(second, index); };
    std::vector<RowKey> rows(m_order.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        const int index = m_order[row];
        const TZipEntry &entry = *entries[size_t(index)];
        RowKey &key = rows[row];
        key = {0, 0, index};
        switch (m_sortColumn) {
        case ColName:
            key.high = pair(keys.name, keys.path, index);
            break;
        case ColDate:
            key.high = rank(keys.date, index);
            break;
        case ColSize:
            key.high = entry.Size;
            break;
        case ColFactor:
            key.high = entry.Factor;
            break;
        case ColCompressed:
            key.high = entry.CompressedSize;
            break;
        case ColType:
            key.high = rank(keys.type, index);
            key.low = pair(keys.name, keys.path, index);
            break;
        case ColPath:
            key.high = pair(keys.path, keys.name, index);
            break;
        }
        if (m_descending) {
            key.high = ~key.high;
            key.low = ~key.low;
        }
    }
    std::sort(rows.begin(), rows.end(), [](const RowKey &a, const RowKey &b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        return a.index < b.index;
    });
    for (size_t row = 0; row < rows.size(); ++row)
        m_order[row] = rows[row].index;
}
