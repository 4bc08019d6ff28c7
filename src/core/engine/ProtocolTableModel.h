#pragma once

#include <QAbstractTableModel>

#include <vector>

class TProtocolList;

// The protocol as four columns for the protocol page: "Quell-Datei", "Zip-Archiv", "Aktion",
// "verifiziert". Sorts by any column with the column-click rule of the page; the cells of
// "verifiziert" carry their colours as plain RGB values in the roles below.
class ProtocolTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        ColSourceFile = 0,
        ColZipFile = 1,
        ColAction = 2,
        ColVerified = 3,
        ColumnCount = 4
    };
    static constexpr int NoSortColumn = -1;
    enum Role
    {
        BackgroundRgbRole = Qt::UserRole + 1, // quint32 0xRRGGBB, column "verifiziert" only
        TextRgbRole,
        BoldRole,
        ItalicRole,
        VerifyCodeRole,
        ActionCodeRole,
    };

    explicit ProtocolTableModel(TProtocolList &protocol, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Shows no rows. The model keeps row numbers of the protocol: empty it before the protocol
    // is emptied, and load it again once the protocol is complete.
    void ClearView();
    // Shows the protocol as it is now, in entry order; when the run found problems, sorted by
    // "verifiziert" ascending, so that the problems come first.
    void LoadProtocol();
    // A click on a column header: ascending when no column was sorted, else the order flips,
    // on the same column or another.
    void ColumnClick(int column);
    // The sort state restored from the window state store.
    void SetSortState(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    bool Ascending() const { return m_ascending; }
    // The protocol row shown in a model row.
    qsizetype ProtocolRow(int row) const;

private:
    // Compares two protocol rows by the column's key with entry order as tie-break.
    int compare(int column, qsizetype a, qsizetype b) const;
    void sortRows();

    TProtocolList &m_protocol;
    std::vector<qsizetype> m_order; // model row -> protocol row
    int m_sortColumn = NoSortColumn;
    bool m_ascending = true;
};
