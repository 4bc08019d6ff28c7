#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

class TZipArchiv;
struct TZipEntry;

// The entries of the archive directory as the seven columns of the contents page, in directory
// order or sorted by one column. Sorting keeps equal rows in directory order, so every sort is
// repeatable.
class ContentsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        ColName = 0,
        ColDate = 1,
        ColSize = 2,
        ColFactor = 3,
        ColCompressed = 4,
        ColType = 5,
        ColPath = 6,
        ColumnCount = 7
    };
    static constexpr int NoSortColumn = -1;
    // The icon of an icon index for the name column; the window side provides the icons.
    using IconProvider = std::function<QVariant(int iconIndex)>;

    explicit ContentsTableModel(const TZipArchiv &archive, QObject *parent = nullptr);
    ~ContentsTableModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void setIconProvider(IconProvider provider);

    // Shows the directory as it is now, sorted by the sort state.
    void ShowContents();
    // Shows no rows; the directory's entries may then be freed.
    void clear();
    // A click on a column header: the same column flips the order, another keeps it.
    void columnClick(int column);
    void setSortState(int column, bool descending);
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    // The entry shown in a model row, nullptr outside the rows.
    const TZipEntry *entryAt(int row) const;

private:
    struct SortKeys;
    void sortRows();
    // The keys the column sorts by; each is made once per listing, when first needed.
    const SortKeys &sortKeys(int column) const;

    const TZipArchiv &m_archive;
    std::vector<int> m_order; // model row -> directory index
    int m_sortColumn = NoSortColumn;
    bool m_descending = false;
    IconProvider m_iconProvider;
    // Collation is by far the dearest part of sorting, so its ranks are kept per listing.
    mutable std::unique_ptr<SortKeys> m_keys;
};
