#pragma once

#include <QAbstractTableModel>

#include <vector>

class ProtocolList;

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

    explicit ProtocolTableModel(ProtocolList &protocol, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Shows no rows. The model keeps row numbers of the protocol: empty it before the protocol
    // is emptied, and load it again once the protocol is complete.
    void clearView();
    // Shows the protocol as it is now, in entry order; when the run found problems, sorted by
    // "verifiziert" ascending, so that the problems come first.
    void loadProtocol();
    // A click on a column header: ascending when no column was sorted, else the order flips,
    // on the same column or another.
    void columnClick(int column);
    // The sort state restored from the window state store.
    void setSortState(int column, bool ascending);
    int sortColumn() const { return m_sortColumn; }
    bool ascending() const { return m_ascending; }
    // The protocol row shown in a model row.
    qsizetype protocolRow(int row) const;

private:
    // Compares two protocol rows by the column's key with entry order as tie-break.
    int compare(int column, qsizetype a, qsizetype b) const;
    void sortRows();

    ProtocolList &m_protocol;
    std::vector<qsizetype> m_order; // model row -> protocol row
    int m_sortColumn = NoSortColumn;
    bool m_ascending = true;
};
